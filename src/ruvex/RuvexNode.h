#pragma once

// A node: a ZeroMQ context, the message channel, the store, a forwarder that
// sends, a parser and a receiver that take messages in, and the dispatcher.
// The members are built in this order and torn down in reverse, the receiving
// thread first; a closing node first ends what it serves and tells every
// observer of its store that it goes. So does every node still alive at
// endEveryNode, whoever holds it. A node is bound to the process that made it
// (vessa::ProcessBound): in a forked child an inherited node is never ended
// nor destroyed, and sends nothing on the parent's behalf.
//
// The hub, RuvexNode<Puller, Publisher>, binds its two endpoints; a client,
// RuvexNode<Subscriber, Pusher>, connects to them crosswise (its sender
// endpoint is the hub's receiver endpoint and vice versa).

#include <zmq.hpp>

#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "ruvex/Dispatcher.h"
#include "ruvex/MessageChannel.h"
#include "ruvex/Store.h"
#include "ruvex/transport/ZMQTransport.h"
#include "vessa/ProcessBound.h"

namespace ruvex {

template <class Receiver, class Sender>
class RuvexNode : public vessa::ProcessBound {
 public:
  static constexpr std::uint64_t defaultPollTimeoutMs = 100;

  RuvexNode(std::string senderEndpoint, std::string receiverEndpoint, std::uint64_t nodeId,
            std::uint64_t pollTimeoutMs = defaultPollTimeoutMs);
  virtual ~RuvexNode();
  RuvexNode(const RuvexNode&) = delete;
  RuvexNode& operator=(const RuvexNode&) = delete;

  std::uint64_t nodeId() const { return dispatcher.id(); }

  // Closes the store to other nodes (Dispatcher::closeStore): what they ask
  // from now on is not served, what is being served is answered, and then
  // every node that opened the store is told that it has closed. The first
  // call does it, from any thread but the node's own; later ones, the
  // destructor's among them, do nothing, and so does any call in a forked
  // child on a node made before the fork.
  void end() noexcept;

  zmq::context_t context;
  MessageChannel channel;
  Store store;
  ZMQMessageForwarder<Sender> forwarder;
  DispatcherMessageParser parser;
  Receiver receiver;
  Dispatcher dispatcher;

 private:
  std::once_flag ended_;
};

// Ends every node of the process that has not gone yet, as its destruction
// would (RuvexNode::end): for the process's end, where a node's owner may
// never let it go. Not from a node's own threads. In a forked child the
// nodes made before the fork are the parent's and are skipped.
void endEveryNode() noexcept;

namespace detail {

// The live nodes that endEveryNode reaches. A node enlists once it is built
// and is discharged first thing in its destructor, before any member goes;
// discharge waits while endEveryNode runs.
void enlistNode(void* node, void (*end)(void* node) noexcept);
void dischargeNode(void* node) noexcept;

}  // namespace detail

using HubNode = RuvexNode<Puller, Publisher>;
using ClientNode = RuvexNode<Subscriber, Pusher>;

extern template class RuvexNode<Puller, Publisher>;
extern template class RuvexNode<Subscriber, Pusher>;

// Asks the store of another node for its content. The answer lists every
// element (status listed) and makes the requesting node an observer of that
// store. The dispatcher forgets the request at the deadline.
std::future<std::vector<ElementDescription>> getStoreContent(
    MessageChannel& channel, std::uint64_t storeId,
    messages::Clock::time_point deadline = messages::Clock::time_point::max());

// Asks for the content of another node's store and waits at most `limit` for
// the answer; "Store with ID: <id> timed out on content request" without one.
std::vector<ElementDescription> awaitStoreContent(MessageChannel& channel, std::uint64_t storeId,
                                                  std::chrono::milliseconds limit);

}  // namespace ruvex
