#pragma once

// The node through which a device model or a camera publishes its events:
// device code calls write with each new vector of events.

#include <memory>
#include <vector>

#include "graph/nodes/RegisteredNames.h"
#include "graph/nodes/SourceNode.h"
#include "ruvex/Meta.h"

namespace graph::nodes {

template <class E>
class BasicSourceNode : public SourceNode<std::shared_ptr<std::vector<E>>> {
 public:
  void write(std::vector<E> events) {
    if (events.empty()) return;
    this->forwardResult(std::make_shared<std::vector<E>>(std::move(events)));
  }
  // The same for a batch already shared, which its destinations then share.
  void forward(std::shared_ptr<std::vector<E>> batch) {
    if (!batch || batch->empty()) return;
    this->forwardResult(std::move(batch));
  }
};

}  // namespace graph::nodes

template <class E>
struct ruvex::RegisterImplementation<graph::nodes::BasicSourceNode<E>> {
  static std::string registerName() { return graph::nodes::detail::nodeName<E>("BasicSourceNode_"); }
};

template <class E>
struct ruvex::MetaHolder<graph::nodes::BasicSourceNode<E>> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<vessa::NodeInterface>;
};

template <class E>
struct ruvex::MetaFunctionHolder<graph::nodes::BasicSourceNode<E>> {
  using Node = graph::nodes::BasicSourceNode<E>;
  static constexpr auto memberFuncs = std::make_tuple(
      method("write", &Node::write, parameters("events")),
      method("addDestination", overload<BoxedPtr>(&Node::addDestination), parameters("destination")));
};
