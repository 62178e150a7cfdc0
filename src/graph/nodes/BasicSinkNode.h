#pragma once

// The node from which a device model takes the input events others send it:
// the model's thread calls getEventBuf in its loop.

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "graph/nodes/RegisteredNames.h"
#include "graph/nodes/SinkNode.h"
#include "ruvex/Meta.h"

namespace graph::nodes {

template <class E>
class BasicSinkNode : public SinkNode<std::shared_ptr<std::vector<E>>> {
 public:
  // A batch without events adds nothing to the buffer; it is not queued, so
  // that a producer that sends such batches does not fill the channel.
  BasicSinkNode() { this->inputChannel->dropBatchesWithoutEvents(); }

  // Takes at most one batch, waiting up to 10 ms for it.
  void apply() override {
    std::lock_guard lock(bufferMutex);
    if (auto batch = this->inputChannel->receiveOrTimeout(std::chrono::milliseconds(10))) {
      eventBuffer.insert(eventBuffer.end(), (*batch)->begin(), (*batch)->end());
    }
  }

  // One receive step, then everything buffered since the previous call.
  std::vector<E> getEventBuf() {
    apply();
    std::lock_guard lock(bufferMutex);
    return std::exchange(eventBuffer, {});
  }

 private:
  std::mutex bufferMutex;
  std::vector<E> eventBuffer;
};

}  // namespace graph::nodes

template <class E>
struct ruvex::RegisterImplementation<graph::nodes::BasicSinkNode<E>> {
  static std::string registerName() { return graph::nodes::detail::nodeName<E>("BasicSinkNode_"); }
};

template <class E>
struct ruvex::MetaHolder<graph::nodes::BasicSinkNode<E>> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<vessa::NodeInterface>;
};

template <class E>
struct ruvex::MetaFunctionHolder<graph::nodes::BasicSinkNode<E>> {
  using Node = graph::nodes::BasicSinkNode<E>;
  static constexpr auto memberFuncs =
      std::make_tuple(method("getEventBuf", &Node::getEventBuf), method("getInputNode", &Node::getInput));
};
