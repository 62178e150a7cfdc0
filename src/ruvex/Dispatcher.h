#pragma once

// The message router of a node. Its thread takes the node's messages off the
// channel one at a time: messages for the own store are served there (content
// reports answered by the dispatcher itself), others go to the forwarder.
// Every Call gets a request UUID; a call that waits for an answer has its
// callbacks kept under the UUID text and the reply trailer appended, and the
// Response that starts with the same UUID runs them once. Notifications go to
// standing callbacks registered per command.
//
// The dispatcher thread alone sends, serves, and runs response callbacks. A
// request that cannot be served is answered with an error Response when its
// requester waits.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "ruvex/MessageChannel.h"
#include "ruvex/Store.h"
#include "ruvex/transport/ZMQTransport.h"
#include "vessa/Consumer.h"

namespace ruvex {

class Dispatcher final : public vessa::Consumer<messages::Message> {
 public:
  Dispatcher(std::uint64_t nodeId, MessageChannel& channel, MessageForwarderInterface& forwarder, Store* store);
  ~Dispatcher() override;

  // Registers the standing callback of a command, replacing an earlier one.
  void setOnResponseMessageCommandCallback(StoreCommand command, messages::ResponseCallback callback);

  // Waits until everything put on the channel by this thread before the call
  // has been handled, at most the time-out. Not for the dispatcher thread.
  bool flush(std::chrono::milliseconds timeout);

  std::uint64_t id() const { return nodeId_; }

 private:
  struct PendingRequest {
    messages::ResponseCallback onAnswer;
    messages::ErrorCallback onError;
    messages::Clock::time_point deadline;
    std::shared_ptr<const std::atomic<bool>> abandoned;

    bool givenUp(messages::Clock::time_point now) const {
      return deadline <= now || (abandoned && abandoned->load());
    }
  };

  void enqueuedItem(messages::Message&& message) override;
  void unexpectedFailure(std::exception_ptr failure) noexcept override;
  void afterWait() noexcept override;

  template <class M>
  void dispatch(M&& message);
  void call(messages::Call&& call);
  void report(messages::Call&& call);
  void response(messages::Response&& response);
  void serveLocally(messages::Header&& header, Bytes&& payload);
  void forgetExpiredRequests();

  std::uint64_t requestCounter_ = 0;
  const std::uint64_t nodeId_;
  MessageForwarderInterface& forwarder_;
  Store* const store_;
  std::unordered_map<std::string, PendingRequest> pendingRequests_;
  messages::Clock::time_point nextExpiryCheck_;
  std::mutex standingMutex_;
  std::unordered_map<std::string, messages::ResponseCallback> standingCallbacks_;
};

}  // namespace ruvex
