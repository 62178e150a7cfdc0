#pragma once

// The message router of a node. It is the router of the node's channel: a
// message a part of the node sends, and one that arrives from another node,
// is routed on the thread that sends or receives it. Messages for other nodes
// are sent at once under the send lock; the answer to a request of this node
// completes it there; what another node asks of this node's store is served
// on the receiving thread, so that every message from the network takes the
// same path and keeps its order. The dispatcher thread serves what parts of
// this node ask of their own store (content reports answered by the
// dispatcher itself), sends what the socket could not take at once, and
// forgets requests whose requester stopped waiting. It sleeps until one of
// these is due: a message on its queue, a backlog, the earliest deadline of a
// pending request, or a requester that gave up (which wakes it).
//
// Every Call of this node gets a request UUID; a call that waits for an
// answer has its callbacks kept under the UUID text and the reply trailer
// appended, and the Response that starts with the same UUID runs them once.
// Notifications go to standing callbacks registered per command. A request
// that cannot be served is answered with an error Response when its
// requester waits.
//
// Once another node's store announces its end, every request pending to it
// fails at once, and so does every later one, until a content request to
// that store is answered again.
//
// This node's own store closes in the order that keeps every answer true
// (closeStore): it stops taking what the network asks, answers what it took,
// and only then tells its observers; nothing it is asked afterwards is
// served. An answer sent after the notice would reach a requester already
// told that its call failed, and a content request served after it would
// make the store look open again at a requester that nobody will answer.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ruvex/MessageChannel.h"
#include "ruvex/Store.h"
#include "ruvex/transport/ZMQTransport.h"
#include "vessa/Consumer.h"

namespace ruvex {

class Dispatcher final : public vessa::Consumer<messages::Message>, private MessageRouter {
 public:
  Dispatcher(std::uint64_t nodeId, MessageChannel& channel, MessageForwarderInterface& forwarder,
             Store* store);
  ~Dispatcher() override;

  // Registers the standing callback of a command, replacing an earlier one.
  void setOnResponseMessageCommandCallback(StoreCommand command, messages::ResponseCallback callback);

  // Waits until everything put on the channel by this thread before the call
  // has been handled, at most the time-out. Not for the dispatcher thread.
  bool flush(std::chrono::milliseconds timeout);

  // What closeStore found: whether any node observed the store, and whether
  // every notice left the dispatcher within the grace.
  struct StoreClosing {
    bool observed = false;
    bool noticesSent = true;
  };

  // Closes this node's store to other nodes: every request from the network
  // taken after the call is dropped unserved; the call waits until the ones
  // being served are answered, tells every observer of the store that it has
  // closed, and waits at most `grace` until those notices have left the
  // dispatcher. Once; not from the receiving or the dispatcher thread.
  StoreClosing closeStore(std::chrono::milliseconds grace);

  // Whether closeStore has begun. For tests that need the node ending.
  bool closing() const;

  std::uint64_t id() const { return nodeId_; }

 private:
  struct PendingRequest {
    messages::ResponseCallback onAnswer;
    messages::ErrorCallback onError;
    messages::Clock::time_point deadline;
    std::shared_ptr<const std::atomic<bool>> abandoned;
    std::uint64_t storeId = 0;
    bool contentRequest = false;

    bool givenUp(messages::Clock::time_point now) const {
      return deadline <= now || (abandoned && abandoned->load());
    }
  };

  void sent(messages::Message&& message) override;
  void received(messages::Message&& message) override;
  void enqueuedItem(messages::Message&& message) override;
  void unexpectedFailure(std::exception_ptr failure) noexcept override;
  Clock::time_point afterWait(bool woken) noexcept override;

  template <class M>
  void serve(M&& message);
  // A request from the network is served only between a true
  // beginServingRequest and its endServingRequest.
  bool beginServingRequest();
  void endServingRequest();
  // Keeps the call's callbacks under a new UUID; false when the call's store
  // has closed, after its error callback ran.
  bool registerRequest(messages::Call& call);
  void report(messages::Call&& call);
  void response(messages::Response&& response);
  void storeClosed(std::uint64_t storeId);
  void serveLocally(messages::Header&& header, Bytes&& payload);
  void forgetExpiredRequests(messages::Clock::time_point now);
  void forward(std::uint64_t destination, messages::Message&& message);
  void sendBacklog();

  MessageChannel& channel_;
  std::atomic<std::uint64_t> requestCounter_{0};
  const std::uint64_t nodeId_;
  MessageForwarderInterface& forwarder_;
  Store* const store_;
  std::mutex pendingMutex_;
  std::unordered_map<std::string, PendingRequest> pendingRequests_;
  // When the dispatcher thread next looks for requests past their deadline:
  // no later than the earliest pending deadline. Written under the pending
  // lock, read without it.
  std::atomic<messages::Clock::rep> nextSweep_{messages::Clock::time_point::max().time_since_epoch().count()};
  // The send lock. While messages wait in the backlog, or the dispatcher
  // thread sends one of them, every other message queues behind them.
  std::mutex sendMutex_;
  std::deque<std::pair<std::uint64_t, messages::Message>> backlog_;
  bool sendingBacklog_ = false;
  std::mutex standingMutex_;
  std::unordered_map<std::string, messages::ResponseCallback> standingCallbacks_;
  // The requests from the network being served, and whether the store has
  // closed to them.
  mutable std::mutex servingMutex_;
  std::condition_variable servedAll_;
  std::size_t requestsInService_ = 0;
  bool storeClosing_ = false;
};

}  // namespace ruvex
