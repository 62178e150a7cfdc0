#include "ruvex/Dispatcher.h"

#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "ruvex/Uuid.h"
#include "ruvex/messages/PayloadReaders.h"
#include "vessa/Interruption.h"
#include "vessa/Logger.h"

namespace ruvex {

namespace {

const vessa::Logger& log() {
  static constinit const vessa::Logger category{"ruvex::Dispatcher"};
  return category;
}

using Clock = messages::Clock;

Clock::time_point fromRep(Clock::rep ticks) { return Clock::time_point(Clock::duration(ticks)); }

// The reply node id, then the UUID text with its length, as the archive
// writes them.
void appendReplyTrailer(Bytes& buffer, std::uint64_t replyNode, const std::string& uuidText) {
  const std::uint64_t length = uuidText.size();
  const std::size_t at = buffer.size();
  buffer.resize(at + 2 * sizeof(std::uint64_t) + uuidText.size());
  std::memcpy(buffer.data() + at, &replyNode, sizeof replyNode);
  std::memcpy(buffer.data() + at + sizeof replyNode, &length, sizeof length);
  std::memcpy(buffer.data() + at + 2 * sizeof(std::uint64_t), uuidText.data(), uuidText.size());
}

// Runs one routing; what fails drops the message, never the thread that sent
// or received it.
template <class F>
void dropOnFailure(F&& route) {
  try {
    route();
  } catch (const std::exception& error) {
    log().error(std::string("dropped a message: ") + error.what());
  }
}

}  // namespace

Dispatcher::Dispatcher(std::uint64_t nodeId, MessageChannel& channel, MessageForwarderInterface& forwarder,
                       Store* store)
    : vessa::Consumer<messages::Message>(channel),
      channel_(channel),
      nodeId_(nodeId),
      forwarder_(forwarder),
      store_(store) {
  if (store == nullptr || store->id() != nodeId) {
    throw std::runtime_error(
        "Dispatcher cannot be initialized with store == nullptr or storeId != dispatcherId!");
  }
  start();
  channel.setRouter(this);
}

Dispatcher::~Dispatcher() {
  // Whatever is sent from now on waits on the queue, which the thread serves
  // until it stops.
  channel_.setRouter(nullptr);
  stop();
  // A message that went into the backlog after the thread's last look would
  // be left there: the thread ends without looking again once told to stop.
  // With the router gone and the thread joined, nothing else reaches it.
  sendBacklog();
}

void Dispatcher::setOnResponseMessageCommandCallback(StoreCommand command,
                                                     messages::ResponseCallback callback) {
  std::lock_guard lock(standingMutex_);
  standingCallbacks_[std::string(enumnames::enumName(command))] = std::move(callback);
}

bool Dispatcher::flush(std::chrono::milliseconds timeout) {
  // A content request to the own store is answered by the dispatcher thread
  // in its queue's order, after it has sent whatever waits in the backlog, so
  // its answer comes after everything this thread sent before it.
  auto handled = std::make_shared<std::promise<void>>();
  auto done = handled->get_future();
  messages::Call marker;
  marker.header = {.reference = {nodeId_, StoreRef::unset}, .command = StoreCommand::report};
  marker.callback = [handled](std::stringstream&) { handled->set_value(); };
  marker.deadline = messages::Clock::now() + timeout;
  channel_.send(std::move(marker));
  return done.wait_for(timeout) == std::future_status::ready;
}

void Dispatcher::sent(messages::Message&& message) {
  dropOnFailure([&] {
    std::visit(
        [this](auto&& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, messages::Response>) {
            if (m.dispatcher == nodeId_) {
              response(std::move(m));
            } else {
              const std::uint64_t destination = m.dispatcher;
              forward(destination, messages::Message{std::move(m)});
            }
          } else {
            if constexpr (std::is_same_v<M, messages::Call>) {
              if (!registerRequest(m)) return;
            } else if (channel_.storeClosed(m.header.reference.storeId)) {
              log().debug("dropped a message to closed store " + std::to_string(m.header.reference.storeId));
              return;
            }
            // What a part of this node asks of its own store waits for the
            // dispatcher thread, as the part may hold what serving needs.
            if (m.header.reference.storeId == nodeId_) {
              channel_.enqueue(messages::Message{std::move(m)});
            } else {
              serve(std::move(m));
            }
          }
        },
        std::move(message));
  });
}

void Dispatcher::received(messages::Message&& message) {
  dropOnFailure([&] {
    std::visit(
        [this](auto&& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, messages::Response>) {
            if (m.dispatcher == nodeId_) {
              response(std::move(m));
            } else {
              const std::uint64_t destination = m.dispatcher;
              forward(destination, messages::Message{std::move(m)});
            }
          } else {
            if (!beginServingRequest()) {
              log().debug("dropped a request that came after this node's store closed");
              return;
            }
            struct Served {
              Dispatcher& dispatcher;
              ~Served() { dispatcher.endServingRequest(); }
            } served{*this};
            serve(std::move(m));
          }
        },
        std::move(message));
  });
}

bool Dispatcher::beginServingRequest() {
  std::lock_guard lock(servingMutex_);
  if (storeClosing_) return false;
  ++requestsInService_;
  return true;
}

void Dispatcher::endServingRequest() {
  std::lock_guard lock(servingMutex_);
  if (--requestsInService_ == 0) servedAll_.notify_all();
}

bool Dispatcher::closing() const {
  std::lock_guard lock(servingMutex_);
  return storeClosing_;
}

Dispatcher::StoreClosing Dispatcher::closeStore(std::chrono::milliseconds grace) {
  // A call in service may take seconds: the interpreter's other threads run
  // meanwhile, whichever of them ends the node.
  const vessa::BlockingRegion outsideEmbedding;
  {
    std::unique_lock lock(servingMutex_);
    storeClosing_ = true;
    // The answers go out on the serving thread, before it lets its request
    // go: once none is in service, every answer is ahead of the notices.
    servedAll_.wait(lock, [this] { return requestsInService_ == 0; });
  }
  StoreClosing closing;
  for (const std::uint64_t observer : store_->getObserverNodes()) {
    closing.observed = true;
    channel_.send(
        messages::Response{observer, StoreCommand::storeClosed, serializeToBuffer(std::string(), nodeId_)});
  }
  // A notice the network did not take at once waits in the backlog, which
  // the dispatcher thread sends before it answers the flush.
  if (closing.observed) closing.noticesSent = flush(grace);
  return closing;
}

void Dispatcher::enqueuedItem(messages::Message&& message) {
  sendBacklog();
  dropOnFailure([&] {
    std::visit(
        [this](auto&& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, messages::Call>) {
            // A call routed before it was queued is registered already.
            if (m.callback && !registerRequest(m)) return;
            serve(std::move(m));
          } else if constexpr (std::is_same_v<M, messages::Response>) {
            if (m.dispatcher == nodeId_) {
              response(std::move(m));
            } else {
              const std::uint64_t destination = m.dispatcher;
              forward(destination, messages::Message{std::move(m)});
            }
          } else {
            serve(std::move(m));
          }
        },
        std::move(message));
  });
}

void Dispatcher::unexpectedFailure(std::exception_ptr) noexcept {
  log().fatal("a message failed with an unknown exception and was dropped");
}

Dispatcher::Clock::time_point Dispatcher::afterWait(bool woken) noexcept {
  sendBacklog();
  const auto now = Clock::now();
  // A wake-up without a message may come from a requester that gave up.
  if (woken || now >= fromRep(nextSweep_.load())) forgetExpiredRequests(now);
  return fromRep(nextSweep_.load());
}

void Dispatcher::forgetExpiredRequests(Clock::time_point now) {
  // The callbacks are destroyed outside the lock: that breaks the promises
  // their requesters wait on.
  std::vector<PendingRequest> expired;
  {
    std::lock_guard lock(pendingMutex_);
    // A sweep before the planned one keeps that plan: a request registered
    // while none is pending then finds it later than its own deadline only
    // once in a while, and rarely has to wake this thread.
    const auto planned = fromRep(nextSweep_.load());
    auto next = planned > now ? planned : Clock::time_point::max();
    for (auto it = pendingRequests_.begin(); it != pendingRequests_.end();) {
      if (it->second.givenUp(now)) {
        expired.push_back(std::move(it->second));
        it = pendingRequests_.erase(it);
      } else {
        next = std::min(next, it->second.deadline);
        ++it;
      }
    }
    nextSweep_.store(next.time_since_epoch().count());
  }
}

bool Dispatcher::registerRequest(messages::Call& call) {
  const std::uint64_t number = requestCounter_.fetch_add(1);
  if (!call.callback) {
    // Nobody waits for an answer; what goes to a closed store is lost all
    // the same.
    if (channel_.storeClosed(call.header.reference.storeId)) {
      log().debug("dropped a call to closed store " + std::to_string(call.header.reference.storeId));
      return false;
    }
    return true;
  }
  const std::string uuidText = uuid{0, number}.str();
  const std::uint64_t storeId = call.header.reference.storeId;
  const bool contentRequest = call.header.command == StoreCommand::report;
  bool refused = false;
  bool earlier = false;
  {
    std::lock_guard lock(pendingMutex_);
    // A content request goes through: its answer shows the store runs again.
    refused = !contentRequest && channel_.storeClosed(storeId);
    if (!refused) {
      pendingRequests_[uuidText] = {std::move(call.callback),
                                    std::move(call.onError),
                                    call.deadline,
                                    std::move(call.abandoned),
                                    storeId,
                                    contentRequest};
      if (call.deadline < fromRep(nextSweep_.load())) {
        nextSweep_.store(call.deadline.time_since_epoch().count());
        earlier = true;
      }
    }
  }
  if (refused) {
    const messages::ErrorCallback onError = std::move(call.onError);
    call.callback = nullptr;
    if (onError) onError(messages::Failure{storeClosedText(storeId)});
    return false;
  }
  // The dispatcher thread may sleep past this deadline; it must look then.
  if (earlier) wake();
  call.callback = nullptr;
  appendReplyTrailer(call.buffer, nodeId_, uuidText);
  return true;
}

template <class M>
void Dispatcher::serve(M&& message) {
  const std::uint64_t destination = message.header.reference.storeId;
  if (destination != nodeId_) {
    message.header.dispatcher = destination;
    forward(destination, messages::Message{std::move(message)});
    return;
  }
  if (message.header.command == StoreCommand::report) {
    if constexpr (std::is_same_v<std::decay_t<M>, messages::Call>) {
      report(std::move(message));
    }
    return;
  }
  serveLocally(std::move(message.header), std::move(message.buffer));
}

void Dispatcher::forward(std::uint64_t destination, messages::Message&& message) {
  std::lock_guard lock(sendMutex_);
  if (backlog_.empty() && !sendingBacklog_ && forwarder_.tryForward(destination, message)) return;
  backlog_.emplace_back(destination, std::move(message));
  wake();
}

void Dispatcher::sendBacklog() {
  for (;;) {
    std::pair<std::uint64_t, messages::Message> next;
    {
      std::lock_guard lock(sendMutex_);
      if (backlog_.empty()) {
        sendingBacklog_ = false;
        return;
      }
      // The socket is this thread's alone until the backlog is empty.
      sendingBacklog_ = true;
      next = std::move(backlog_.front());
      backlog_.pop_front();
    }
    dropOnFailure([&] { forwarder_.forward(next.first, std::move(next.second)); });
  }
}

void Dispatcher::storeClosed(std::uint64_t storeId) {
  // Run outside the lock: an error callback fails the promise its requester
  // waits on.
  std::vector<PendingRequest> failed;
  {
    std::lock_guard lock(pendingMutex_);
    channel_.markStoreClosed(storeId);
    for (auto it = pendingRequests_.begin(); it != pendingRequests_.end();) {
      if (it->second.storeId == storeId) {
        failed.push_back(std::move(it->second));
        it = pendingRequests_.erase(it);
      } else {
        ++it;
      }
    }
  }
  const messages::Failure failure{storeClosedText(storeId)};
  for (auto& request : failed) {
    if (request.onError) request.onError(failure);
  }
}

void Dispatcher::serveLocally(messages::Header&& header, Bytes&& payload) {
  const auto trailer = messages::findReplyTrailer(payload);
  try {
    store_->receiveMsg(std::move(header), std::move(payload));
  } catch (const std::exception& error) {
    log().error(std::string("a request failed: ") + error.what());
    if (trailer) {
      const auto command = dynamic_cast<const std::out_of_range*>(&error) != nullptr
                               ? StoreCommand::indexError
                               : StoreCommand::error;
      channel_.send(messages::Response{trailer->replyNode, command,
                                       serializeToBuffer(trailer->uuid, std::string(error.what()))});
    }
  }
}

void Dispatcher::report(messages::Call&& call) {
  std::stringstream stream = sstreamFromBuffer(call.buffer);
  const auto [requester, uuidText] = messages::deserializeDestinationAndUUID(stream);
  store_->addObserverNode(requester);
  channel_.send(
      messages::Response{requester, StoreCommand::response, serializeToBuffer(uuidText, store_->report())});
}

void Dispatcher::response(messages::Response&& response) {
  auto [uuidText, stream] = splitUUIDAndResponse(response.buffer);
  if (response.command == StoreCommand::storeClosed) {
    const auto at = stream.tellg();
    storeClosed(deserializeElement<std::uint64_t>(stream));
    stream.seekg(at);
  }
  std::optional<PendingRequest> request;
  {
    std::lock_guard lock(pendingMutex_);
    if (auto it = pendingRequests_.find(uuidText); it != pendingRequests_.end()) {
      request = std::move(it->second);
      pendingRequests_.erase(it);
    }
  }
  // An answer that comes after its requester gave up is treated like one
  // that outlived its deadline, whether or not the periodic sweep ran yet.
  if (request && request->abandoned && request->abandoned->load()) request.reset();
  if (request) {
    if (response.command == StoreCommand::error || response.command == StoreCommand::indexError) {
      const messages::Failure failure{deserializeElement<std::string>(stream),
                                      response.command == StoreCommand::indexError
                                          ? messages::FailureKind::outOfRange
                                          : messages::FailureKind::error};
      if (request->onError) {
        request->onError(failure);
      } else {
        log().error("request " + uuidText + " failed: " + failure.text);
      }
    } else {
      if (request->contentRequest) channel_.markStoreOpen(request->storeId);
      if (request->onAnswer) request->onAnswer(stream);
    }
    return;
  }
  messages::ResponseCallback standing;
  {
    std::lock_guard lock(standingMutex_);
    auto it = standingCallbacks_.find(std::string(enumnames::enumName(response.command)));
    if (it != standingCallbacks_.end()) standing = it->second;
  }
  if (standing) {
    standing(stream);
  } else {
    log().debug("dropped a response nobody waits for: " + uuidText);
  }
}

}  // namespace ruvex
