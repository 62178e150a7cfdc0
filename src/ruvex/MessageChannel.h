#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_set>

#include "ruvex/messages/Messages.h"
#include "vessa/Channel.h"

namespace ruvex {

// The text every request to the store of a node that has announced its end
// fails with.
std::string storeClosedText(std::uint64_t storeId);

// What a node does with a message at once, on the thread that sends it or
// that took it off the network.
class MessageRouter {
 public:
  virtual ~MessageRouter() = default;
  // A message that a part of this node sends.
  virtual void sent(messages::Message&& message) = 0;
  // A message that arrived from another node.
  virtual void received(messages::Message&& message) = 0;
};

// A node's message channel: every part of a node that wants something sent
// puts it here. Once the node's dispatcher has made itself the channel's
// router, the message is routed on the sending thread (sent to the network,
// or answered when it completes a request); what has to wait for the
// dispatcher thread, and everything put here while no router is set, is
// queued for the dispatcher thread alone to take off.
class MessageChannel : public vessa::Channel<messages::Message> {
 public:
  void send(messages::Message&& message) {
    Routing routing(*this);
    if (routing.router != nullptr) {
      routing.router->sent(std::move(message));
    } else {
      enqueue(std::move(message));
    }
  }
  void send(const messages::Message& message) { send(messages::Message(message)); }

  // Hands over a message that arrived from another node.
  void receive(messages::Message&& message) {
    Routing routing(*this);
    if (routing.router != nullptr) {
      routing.router->received(std::move(message));
    } else {
      enqueue(std::move(message));
    }
  }

  // Puts a message on the queue of the dispatcher thread, past any router.
  void enqueue(messages::Message&& message) { vessa::Channel<messages::Message>::send(std::move(message)); }

  // Sets the router, or with nullptr removes it; a removal returns once no
  // thread routes through the removed router any more. Not from inside a
  // routing.
  void setRouter(MessageRouter* router);

  // The stores of other nodes that announced their end. Nothing they are
  // asked is answered any more, so a request to one fails at once, until the
  // store answers a content request again (its node runs anew).
  void markStoreClosed(std::uint64_t storeId);
  void markStoreOpen(std::uint64_t storeId);
  bool storeClosed(std::uint64_t storeId) const;

 private:
  struct Routing {
    explicit Routing(MessageChannel& channel) : channel_(channel) {
      channel_.routing_.fetch_add(1);
      router = channel_.router_.load();
    }
    ~Routing() { channel_.routing_.fetch_sub(1); }
    Routing(const Routing&) = delete;
    Routing& operator=(const Routing&) = delete;

    MessageRouter* router;

   private:
    MessageChannel& channel_;
  };

  std::atomic<MessageRouter*> router_{nullptr};
  std::atomic<int> routing_{0};
  // Spares a request the lock while no store has closed.
  std::atomic<bool> anyClosed_{false};
  mutable std::mutex closedMutex_;
  std::unordered_set<std::uint64_t> closedStores_;
};

}  // namespace ruvex
