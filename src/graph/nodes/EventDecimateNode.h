#pragma once

// Passes one event in every N: the first event after construction, reset or
// a new fraction, then every Nth, counting across batches and steps. A new
// fraction waits for a step that runs, so that every step counts with one
// fraction from where the last left off.

#include <cstdint>
#include <memory>
#include <mutex>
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
    std::lock_guard lock(mutex);
    eventCounter = 0;
    decimationFactor = M / L;
  }

  void reset() {
    std::lock_guard lock(mutex);
    eventCounter = 0;
    decimationFactor = 1;
  }

  // Merges every queued batch into one and forwards it; a step that has no
  // event to pass on sends nothing, so that an idle graph sends nothing and
  // an undrained destination does not fill up with empty batches.
  void apply() override {
    std::lock_guard lock(mutex);
    // The count's place in the current period, stepped per event: no
    // division per event.
    const std::uint64_t factor = decimationFactor;
    std::uint64_t phase = eventCounter % factor;
    std::uint64_t counted = 0;
    auto passed = detail::mergeQueuedBatches(
        *this->inputChannel,
        [&phase, &counted, factor](const E&) {
          const bool passes = phase == 0;
          phase = phase + 1 == factor ? 0 : phase + 1;
          ++counted;
          return passes;
        },
        [](E&) {});
    eventCounter += counted;
    if (passed->empty()) {
      this->removeExpiredDestinations();
      return;
    }
    this->forwardResult(std::move(passed));
  }

 private:
  std::mutex mutex;
  std::uint64_t eventCounter = 0;
  std::uint64_t decimationFactor = 1;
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
  static constexpr auto memberFuncs = std::make_tuple(
      method("setDecimationFraction", &Node::setDecimationFraction, parameters("m", "l")),
      method("reset", &Node::reset), method("getInputChannel", &Node::getInput),
      method("addDestination", overload<BoxedPtr>(&Node::addDestination), parameters("destination")),
      method("removeDestination", overload<BoxedPtr>(&Node::removeDestination), parameters("destination")));
};
