#pragma once

// Passes one event in every N: the first event after construction, reset or
// a new fraction, then every Nth, counting across batches and steps. It takes
// no lock: the counter and the factor are atomics, so a step that runs while
// the fraction changes may apply the old factor to the restarted counter for
// a few events.

#include <atomic>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera/event/DvsEvent.h"
#include "graph/nodes/BatchMerge.h"
#include "graph/nodes/FilterNode.h"
#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"

namespace graph::nodes {

template <class E>
class EventDecimateNode : public FilterNode<std::shared_ptr<std::vector<E>>> {
 public:
  // About L events of every M pass: one in every M / L, rounded down.
  void setDecimationFraction(std::uint64_t M, std::uint64_t L) {
    if (M == 0 || L == 0) throw std::runtime_error("Neither values in setDecimationFunction can be zero!");
    if (M < L) {
      std::ostringstream message;
      message << "The number of points where the decimation is performed "
              << "(M = " << M << ")"
              << " is smaller than the number of points that are being selected!"
              << "(L = " << L << ")." << '\n';
      throw std::runtime_error(message.str());
    }
    eventCounter.exchange(0);
    decimationFactor.exchange(M / L);
  }

  void reset() {
    eventCounter.exchange(0);
    decimationFactor.exchange(1);
  }

  // Merges every queued batch into one and forwards it, also when it is empty.
  void apply() override {
    auto passed = detail::mergeQueuedBatches(
        *this->inputChannel,
        [this](const E&) { return eventCounter.fetch_add(1) % decimationFactor.load() == 0; }, [](E&) {});
    this->forwardResult(std::move(passed));
  }

 private:
  std::atomic<std::uint64_t> eventCounter{0};
  std::atomic<std::uint64_t> decimationFactor{1};
};

}  // namespace graph::nodes

template <>
struct ruvex::RegisterImplementation<graph::nodes::EventDecimateNode<camera::event::DvsEvent>> {
  static std::string registerName() { return "graph::nodes::DvsEventDecimate"; }
};

template <class E>
struct ruvex::MetaHolder<graph::nodes::EventDecimateNode<E>> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<vessa::NodeInterface>;
};

template <class E>
struct ruvex::MetaFunctionHolder<graph::nodes::EventDecimateNode<E>> {
  using Node = graph::nodes::EventDecimateNode<E>;
  static constexpr auto memberFuncs =
      std::make_tuple(method("setDecimationFraction", &Node::setDecimationFraction), method("reset", &Node::reset),
                      method("getInputChannel", &Node::getInput),
                      method("addDestination", overload<BoxedPtr>(&Node::addDestination)),
                      method("removeDestination", overload<BoxedPtr>(&Node::removeDestination)));
};
