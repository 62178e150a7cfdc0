#pragma once

// A sink that publishes every batch reaching its input on a ZeroMQ PUB socket
// it binds, as the two-frame messages of ruvex::ZMQFastCollectionStreamer.
// Without an endpoint it sends nothing and its input keeps filling. What it
// keeps then is no work for a sleeping graph runner: a new batch or the
// endpoint's arrival wakes the runner, and the first step after the endpoint
// is set sends the kept batches in the order they came.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include <zmq.hpp>

#include "graph/nodes/SinkNode.h"
#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"
#include "ruvex/transport/ZMQFastCollectionStreamer.h"
#include "vessa/Interruption.h"

namespace graph::nodes {

template <class E>
class ZMQStreamingNode : public SinkNode<std::shared_ptr<std::vector<E>>> {
 public:
  // Bounds how long one step waits for more input, and how long it lasts:
  // a step that keeps finding input ends after this time all the same and
  // leaves the rest to the next step, so that the graph's other users (a
  // change, a stop) get their turn between steps whatever the input's rate.
  static constexpr std::chrono::nanoseconds receiveTimeout{1'000'000};

  ZMQStreamingNode() : context(std::make_shared<zmq::context_t>()) {}

  ~ZMQStreamingNode() override {
    std::lock_guard lock(publisherMutex);
    publisher.reset();
  }

  // Binds the new socket before the old one closes, so a failing bind (the
  // address in use, also by this very node) leaves the stream running. A
  // step under way is waited for outside the interpreter.
  void setStreamerEndpoint(std::string endpoint) {
    vessa::LockOutsideEmbedding lock(publisherMutex);
    auto replacement = std::make_unique<ruvex::ZMQFastCollectionStreamer<E>>(*context, endpoint);
    publisher = std::move(replacement);
    publishing.store(true);
    // The batches kept while there was no endpoint can go now.
    this->inputChannel->wakeWatcher();
  }

  void setStreamerHeader(std::uint64_t header) noexcept { streamHeader.store(header); }

  // Sends what arrives until the input stays empty for the receive limit or
  // the step has lasted that long. A send that throws loses its batch; the
  // rest stay queued for the next step.
  void apply() override {
    std::lock_guard lock(publisherMutex);
    if (!publisher) return;
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + receiveTimeout;
    for (auto left = receiveTimeout; left > left.zero();
         left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - Clock::now())) {
      auto batch = this->inputChannel->receiveOrTimeout(left);
      if (!batch) return;
      publisher->send(*batch, streamHeader.load());
    }
  }

  // Input left after a step is work only once there is somewhere to send it.
  bool holdsQueuedInput() const override {
    return publishing.load() && SinkNode<std::shared_ptr<std::vector<E>>>::holdsQueuedInput();
  }

 private:
  std::mutex publisherMutex;
  std::shared_ptr<zmq::context_t> context;
  std::unique_ptr<ruvex::ZMQFastCollectionStreamer<E>> publisher;
  std::atomic<std::uint64_t> streamHeader{0};
  // Whether a publisher is in place, read by the runner without the mutex.
  std::atomic<bool> publishing{false};
};

}  // namespace graph::nodes

// The event type's name stays as written ("ZMQStreamingNode_ostrel::Event"):
// it is also the type name a store reports for such a node, which a client's
// remote binding rule must match.
template <class E>
struct ruvex::RegisterImplementation<graph::nodes::ZMQStreamingNode<E>> {
  static std::string registerName() { return "ZMQStreamingNode_" + ruvex::registeredName<E>(); }
};

template <class E>
struct ruvex::MetaHolder<graph::nodes::ZMQStreamingNode<E>> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<vessa::NodeInterface>;
};

template <class E>
struct ruvex::MetaFunctionHolder<graph::nodes::ZMQStreamingNode<E>> {
  using Node = graph::nodes::ZMQStreamingNode<E>;
  static constexpr auto memberFuncs =
      std::make_tuple(method("setStreamerEndpoint", &Node::setStreamerEndpoint, parameters("endpoint")),
                      method("setStreamerHeader", &Node::setStreamerHeader, parameters("header")),
                      method("getInput", &Node::getInput));
};
