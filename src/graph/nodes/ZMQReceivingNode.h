#pragma once

// A source fed by an event stream: a ZeroMQ SUB socket connected to a
// ZMQStreamingNode (or anything that sends the same frames). Batches are
// forwarded on the subscriber's own receive thread, whether or not a graph
// steps the node, each batch shared by every destination.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <zmq.hpp>

#include "graph/nodes/SourceNode.h"
#include "graph/nodes/ZMQEventParser.h"
#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"
#include "ruvex/transport/ZMQTransport.h"
#include "vessa/Interruption.h"

namespace graph::nodes {

// How long the subscriber's thread polls before it looks whether to stop.
inline constexpr std::uint64_t DEFAULT_STREAMEER_RECEIVER_TIMEOUT_MS = 5;

template <class E>
class ZMQReceivingNode : public SourceNode<std::shared_ptr<std::vector<E>>> {
 public:
  using Batch = std::shared_ptr<std::vector<E>>;

  ZMQReceivingNode() : context(std::make_shared<zmq::context_t>()) {}

  // The receive thread stops before the parser and the destinations go.
  ~ZMQReceivingNode() override {
    vessa::BlockingRegion outsideInterpreter;
    std::lock_guard lock(subscriptionMutex);
    subscription.reset();
  }

  // The new subscription runs before the old one stops; a failing connect
  // leaves the old one in place. Each subscription has a parser of its own,
  // as both receive threads run for a moment during the change.
  void setReceiverEndpoint(std::string endpoint) {
    auto replacement = std::make_unique<Subscription>();
    replacement->parser.signal.connect(*this, &ZMQReceivingNode::packetCallback);
    replacement->subscriber =
        std::make_unique<ruvex::Subscriber>(*context, replacement->parser, std::move(endpoint),
                                            DEFAULT_STREAMEER_RECEIVER_TIMEOUT_MS, std::string());
    {
      std::lock_guard lock(subscriptionMutex);
      subscription.swap(replacement);
    }
    // The old receive thread stops within its poll; the interpreter's other
    // threads run meanwhile.
    vessa::BlockingRegion outsideInterpreter;
    replacement.reset();
  }

  void packetCallback(std::uint64_t /*header*/, Batch batch) { this->forwardResult(std::move(batch)); }

 private:
  struct Subscription {
    detail::ZMQEventParser<E> parser;
    // Declared after the parser: its thread stops before the parser goes.
    std::unique_ptr<ruvex::Subscriber> subscriber;
  };

  std::shared_ptr<zmq::context_t> context;
  std::mutex subscriptionMutex;
  std::unique_ptr<Subscription> subscription;
};

}  // namespace graph::nodes

// Named like the streaming node: "ZMQReceivingNode_ostrel::Event".
template <class E>
struct ruvex::RegisterImplementation<graph::nodes::ZMQReceivingNode<E>> {
  static std::string registerName() { return "ZMQReceivingNode_" + ruvex::registeredName<E>(); }
};

template <class E>
struct ruvex::MetaHolder<graph::nodes::ZMQReceivingNode<E>> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<vessa::NodeInterface>;
};

template <class E>
struct ruvex::MetaFunctionHolder<graph::nodes::ZMQReceivingNode<E>> {
  using Node = graph::nodes::ZMQReceivingNode<E>;
  static constexpr auto memberFuncs = std::make_tuple(
      method("setReceiverEndpoint", &Node::setReceiverEndpoint, parameters("endpoint")),
      method("addDestination", overload<BoxedPtr>(&Node::addDestination), parameters("destination")),
      method("removeDestination", overload<BoxedPtr>(&Node::removeDestination), parameters("destination")));
};
