#pragma once

// The client-side address of one object in a node's store, and the way
// requests for it leave the local node. A root element stands for the stored
// object; a child element stands for what a chain of getters returns when
// applied to it (a board's chip model, a module of a board), and every request
// through it travels folded into one internal call.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <tuple>
#include <utility>
#include <vector>

#include "ruvex/MessageChannel.h"
#include "ruvex/Serialization.h"
#include "ruvex/StoreRef.h"
#include "ruvex/messages/Messages.h"

namespace ruvex::remote {

// What a requester does with the answer to its request, and when it stops
// waiting for it.
struct ResponseHandlers {
  messages::ResponseCallback onAnswer;
  messages::ErrorCallback onError;
  messages::Clock::time_point deadline = messages::Clock::time_point::max();
  std::shared_ptr<const std::atomic<bool>> abandoned;
};

class Element {
 public:
  Element(MessageChannel& channel, StoreRef reference) : channel_(&channel), reference_(reference) {}

  // The element that getter `getterIndex` of the parent's object returns when
  // called with `arguments`.
  template <class... Args>
  Element(const Element& parent, std::uint64_t getterIndex, std::tuple<Args...>&& arguments)
      : Element(parent) {
    internalMessages_.emplace_back(
        messages::Header{reference_.storeId, reference_, StoreCommand::internal, getterIndex},
        serializeToBuffer(arguments));
  }

  Element(const Element&) = default;
  Element& operator=(const Element&) = default;
  // The source keeps its channel and reference and becomes a root element.
  Element(Element&& other) noexcept
      : channel_(other.channel_),
        reference_(other.reference_),
        internalMessages_(std::move(other.internalMessages_)) {
    other.internalMessages_.clear();
  }
  virtual ~Element() = default;

  // The reference of the stored object at the root of the chain.
  StoreRef getReference() const { return reference_; }
  bool isChild() const { return !internalMessages_.empty(); }

  // The chain folded into one call without callback; for child elements only.
  messages::Call internalCall() const;

  // Both raise storeClosedText at once, sending nothing, once the store has
  // announced its end.
  void send(messages::Set&& set) const;
  void send(messages::Call&& call, ResponseHandlers&& handlers) const;

  // Sends the call and waits for its answer until `limit` has passed ("RPC
  // timeout!" then): the answer's payload, positioned at the result. The
  // result is decoded by the caller, so that one wait serves every result
  // type instead of one instantiated per type.
  std::stringstream request(messages::Call&& call, std::chrono::milliseconds limit) const;

 protected:
  MessageChannel& channel() const { return *channel_; }

 private:
  void refuseIfClosed() const;

  MessageChannel* channel_;
  StoreRef reference_;
  std::vector<std::pair<messages::Header, Bytes>> internalMessages_;
};

}  // namespace ruvex::remote
