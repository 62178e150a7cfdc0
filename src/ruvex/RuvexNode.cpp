#include "ruvex/RuvexNode.h"

#include <pthread.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "ruvex/messages/RequestDeadline.h"
#include "vessa/ForkSafeMutex.h"
#include "vessa/Interruption.h"
#include "vessa/Logger.h"

namespace ruvex {

namespace {

// How long a closing node waits for its store-closed notices to be handled
// and, once sent, to leave through the network.
constexpr std::chrono::milliseconds closingGrace{100};

const vessa::Logger& nodeLog() {
  static constinit const vessa::Logger category{"ruvex::RuvexNode"};
  return category;
}

struct LiveNodes {
  // Held only to change the list or read an entry: a fork waits for it.
  vessa::ForkSafeMutex mutex{"live nodes"};
  std::vector<std::pair<void*, void (*)(void*) noexcept>> nodes;
  // Held while endEveryNode ends the nodes, so that none is discharged
  // meanwhile. A node's end waits for the network and for the nodes that
  // opened its store: the fork does not take it, and a child, which ends none
  // of its parent's nodes, makes it anew.
  std::mutex ending;
};

// Never destroyed: nodes that outlive the static objects discharge into it.
LiveNodes& liveNodes() {
  static auto* const nodes = new LiveNodes;
  return *nodes;
}

// Made at the library's load, before any thread of it runs.
[[maybe_unused]] const bool liveNodesAtLoad = [] {
  liveNodes();
  if (pthread_atfork(nullptr, nullptr, [] { new (&liveNodes().ending) std::mutex; }) != 0) std::abort();
  return true;
}();

template <class Receiver>
std::optional<std::string> expectedTopic(std::uint64_t nodeId) {
  if constexpr (std::is_same_v<Receiver, Subscriber>) {
    return std::to_string(nodeId);
  } else {
    return std::nullopt;
  }
}

}  // namespace

template <class Receiver, class Sender>
RuvexNode<Receiver, Sender>::RuvexNode(std::string senderEndpoint, std::string receiverEndpoint,
                                       std::uint64_t nodeId, std::uint64_t pollTimeoutMs)
    : context(),
      channel(),
      store(channel, nodeId),
      forwarder(context, std::move(senderEndpoint)),
      parser(channel, expectedTopic<Receiver>(nodeId)),
      receiver(context, parser, std::move(receiverEndpoint), pollTimeoutMs, std::to_string(nodeId), false),
      dispatcher(nodeId, channel, forwarder, &store) {
  // Messages from the network are routed on the receiving thread once the
  // dispatcher is the channel's router; none may reach the queue before, where
  // it would be served after messages that came later.
  receiver.start();
  detail::enlistNode(this, [](void* node) noexcept { static_cast<RuvexNode*>(node)->end(); });
}

template <class Receiver, class Sender>
RuvexNode<Receiver, Sender>::~RuvexNode() {
  detail::dischargeNode(this);
  end();
  // Without a router the channel queues what arrives, and the dispatcher
  // thread would serve it: the receiving thread goes first. It may take its
  // poll's time-out to see the stop; the interpreter's other threads run
  // meanwhile.
  const vessa::BlockingRegion outsideEmbedding;
  receiver.stop();
}

template <class Receiver, class Sender>
void RuvexNode<Receiver, Sender>::end() noexcept {
  // The notices would go out on the parent's sockets, through a dispatcher
  // whose thread is the parent's.
  if (inheritedByFork()) return;
  std::call_once(ended_, [this]() noexcept {
    try {
      const auto closing = dispatcher.closeStore(closingGrace);
      if (!closing.noticesSent) nodeLog().error("store-closed notices were not all sent");
      // Let the notices reach the network before the socket closes: with
      // linger 0 whatever is still queued would be dropped.
      if (closing.observed) forwarder.sender().setLinger(static_cast<int>(closingGrace.count()));
    } catch (const std::exception& error) {
      nodeLog().error(std::string("store-closed notices were not all sent: ") + error.what());
    }
    // A send can wait without end for a peer that never takes the message (a
    // push socket whose endpoint is the wrong hub socket, for one), and the
    // dispatcher would then never stop.
    forwarder.sender().stop();
  });
}

template class RuvexNode<Puller, Publisher>;
template class RuvexNode<Subscriber, Pusher>;

void endEveryNode() noexcept {
  auto& live = liveNodes();
  std::lock_guard ending(live.ending);
  for (std::size_t next = 0;; ++next) {
    std::pair<void*, void (*)(void*) noexcept> entry;
    {
      std::lock_guard lock(live.mutex);
      if (next >= live.nodes.size()) return;
      entry = live.nodes[next];
    }
    entry.second(entry.first);
  }
}

namespace detail {

void enlistNode(void* node, void (*end)(void* node) noexcept) {
  auto& live = liveNodes();
  std::lock_guard lock(live.mutex);
  live.nodes.emplace_back(node, end);
}

void dischargeNode(void* node) noexcept {
  auto& live = liveNodes();
  std::lock_guard ending(live.ending);
  std::lock_guard lock(live.mutex);
  std::erase_if(live.nodes, [node](const auto& entry) { return entry.first == node; });
}

}  // namespace detail

std::future<std::vector<ElementDescription>> getStoreContent(MessageChannel& channel, std::uint64_t storeId,
                                                             messages::Clock::time_point deadline) {
  messages::Call request;
  request.header = {0, {storeId, StoreRef::unset}, StoreCommand::report, 0};
  auto promise = std::make_shared<std::promise<std::vector<ElementDescription>>>();
  auto future = promise->get_future();
  request.callback = [promise](std::stringstream& stream) {
    promise->set_value(deserializeElement<std::vector<ElementDescription>>(stream));
  };
  request.onError = [promise](const messages::Failure& failure) {
    promise->set_exception(std::make_exception_ptr(std::runtime_error(failure.text)));
  };
  request.deadline = deadline;
  channel.send(std::move(request));
  return future;
}

std::vector<ElementDescription> awaitStoreContent(MessageChannel& channel, std::uint64_t storeId,
                                                  std::chrono::milliseconds limit) {
  // A subscription that is still being set up misses what the hub sends
  // meanwhile, so an unanswered request is repeated within the time limit; a
  // store takes a repeated request's sender as one observer.
  const auto deadline = messages::Clock::now() + limit;
  std::vector<std::future<std::vector<ElementDescription>>> requests;
  const auto firstAnswer = [&]() -> std::optional<std::vector<ElementDescription>> {
    for (auto& request : requests) {
      if (request.wait_for(std::chrono::seconds(0)) != std::future_status::ready) continue;
      try {
        return messages::takeResult(request);
      } catch (const std::future_error& error) {
        if (!messages::forgottenAtDeadline(error, deadline)) throw;
      }
    }
    return std::nullopt;
  };
  for (auto patience = std::chrono::milliseconds(50); messages::Clock::now() < deadline; patience *= 2) {
    requests.push_back(getStoreContent(channel, storeId, deadline));
    messages::waitInterruptibly(requests.back(), std::min(deadline, messages::Clock::now() + patience));
    if (auto content = firstAnswer()) return std::move(*content);
  }
  throw std::runtime_error("Store with ID: " + std::to_string(storeId) + " timed out on content request");
}

}  // namespace ruvex
