#pragma once

// A sink that only counts the events it receives.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "graph/nodes/RegisteredNames.h"
#include "graph/nodes/SinkNode.h"
#include "ruvex/Meta.h"
#include "vessa/Interruption.h"

namespace graph::nodes {

template <class E>
class EventCounterSink : public SinkNode<std::shared_ptr<std::vector<E>>> {
 public:
  // A batch without events counts for nothing; it is not queued, so that a
  // producer that sends such batches does not fill the channel.
  EventCounterSink() { this->inputChannel->dropBatchesWithoutEvents(); }

  // Counts at most one batch, waiting up to 10 ms for it.
  void apply() override {
    std::lock_guard lock(countMutex);
    if (auto batch = this->inputChannel->receiveOrTimeout(std::chrono::milliseconds(10)))
      count += (*batch)->size();
  }

  // The events received since the previous call (or since construction).
  std::uint64_t getCount() {
    // A step may hold the count for up to 10 ms; Python's other threads run
    // meanwhile.
    vessa::LockOutsideEmbedding lock(countMutex);
    while (auto batch = this->inputChannel->tryReceive()) count += (*batch)->size();
    return std::exchange(count, 0);
  }

 private:
  std::mutex countMutex;
  std::uint64_t count = 0;
};

}  // namespace graph::nodes

template <class E>
struct ruvex::RegisterImplementation<graph::nodes::EventCounterSink<E>> {
  static std::string registerName() { return graph::nodes::detail::nodeName<E>("EventCounterSink_"); }
};

template <class E>
struct ruvex::MetaHolder<graph::nodes::EventCounterSink<E>> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<vessa::NodeInterface>;
};

template <class E>
struct ruvex::MetaFunctionHolder<graph::nodes::EventCounterSink<E>> {
  using Node = graph::nodes::EventCounterSink<E>;
  static constexpr auto memberFuncs =
      std::make_tuple(method("getCount", &Node::getCount), method("getInputChannel", &Node::getInput));
};
