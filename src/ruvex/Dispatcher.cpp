#include "ruvex/Dispatcher.h"

#include <log4cpp/Category.hh>

#include <future>
#include <memory>
#include <stdexcept>

#include "ruvex/Uuid.h"
#include "ruvex/messages/PayloadReaders.h"

namespace ruvex {

namespace {

log4cpp::Category& log() { return log4cpp::Category::getInstance("ruvex::Dispatcher"); }

constexpr std::chrono::milliseconds expiryCheckInterval{20};

}  // namespace

Dispatcher::Dispatcher(std::uint64_t nodeId, MessageChannel& channel, MessageForwarderInterface& forwarder,
                       Store* store)
    : vessa::Consumer<messages::Message>(channel), nodeId_(nodeId), forwarder_(forwarder), store_(store) {
  if (store == nullptr || store->id() != nodeId) {
    throw std::runtime_error("Dispatcher cannot be initialized with store == nullptr or storeId != dispatcherId!");
  }
  start();
}

Dispatcher::~Dispatcher() { stop(); }

void Dispatcher::setOnResponseMessageCommandCallback(StoreCommand command, messages::ResponseCallback callback) {
  std::lock_guard lock(standingMutex_);
  standingCallbacks_[std::string(enumnames::enumName(command))] = std::move(callback);
}

bool Dispatcher::flush(std::chrono::milliseconds timeout) {
  // A content request to the own store is answered through the channel, so
  // its answer comes after everything this thread queued before it.
  auto handled = std::make_shared<std::promise<void>>();
  auto done = handled->get_future();
  messages::Call marker;
  marker.header = {0, {nodeId_, StoreRef::unset}, StoreCommand::report, 0};
  marker.callback = [handled](std::stringstream&) { handled->set_value(); };
  marker.deadline = messages::Clock::now() + timeout;
  channel().send(std::move(marker));
  return done.wait_for(timeout) == std::future_status::ready;
}

void Dispatcher::enqueuedItem(messages::Message&& message) {
  try {
    std::visit(
        [this](auto&& m) {
          using M = std::decay_t<decltype(m)>;
          if constexpr (std::is_same_v<M, messages::Call>) {
            call(std::move(m));
          } else if constexpr (std::is_same_v<M, messages::Response>) {
            if (m.dispatcher == nodeId_) {
              response(std::move(m));
            } else {
              const std::uint64_t destination = m.dispatcher;
              forwarder_.forward(destination, messages::Message{std::move(m)});
            }
          } else {
            dispatch(std::move(m));
          }
        },
        std::move(message));
  } catch (const std::exception& error) {
    log().error(std::string("dropped a message: ") + error.what());
  }
}

void Dispatcher::unexpectedFailure(std::exception_ptr) noexcept {
  log().fatal("a message failed with an unknown exception and was dropped");
}

void Dispatcher::afterWait() noexcept {
  const auto now = messages::Clock::now();
  if (now < nextExpiryCheck_) return;
  nextExpiryCheck_ = now + expiryCheckInterval;
  forgetExpiredRequests();
}

void Dispatcher::forgetExpiredRequests() {
  const auto now = messages::Clock::now();
  std::erase_if(pendingRequests_, [now](const auto& entry) { return entry.second.givenUp(now); });
}

void Dispatcher::call(messages::Call&& call) {
  const std::string uuidText = uuid{0, requestCounter_++}.str();
  if (call.callback) {
    pendingRequests_[uuidText] = {std::move(call.callback), std::move(call.onError), call.deadline,
                                  std::move(call.abandoned)};
    call.callback = nullptr;
    appendArgsToBuffer(call.buffer, nodeId_, uuidText);
  }
  dispatch(std::move(call));
}

template <class M>
void Dispatcher::dispatch(M&& message) {
  const std::uint64_t destination = message.header.reference.storeId;
  if (destination != nodeId_) {
    message.header.dispatcher = destination;
    forwarder_.forward(destination, messages::Message{std::move(message)});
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

void Dispatcher::serveLocally(messages::Header&& header, Bytes&& payload) {
  const auto trailer = messages::findReplyTrailer(payload);
  try {
    store_->receiveMsg(std::move(header), std::move(payload));
  } catch (const std::exception& error) {
    log().error(std::string("a request failed: ") + error.what());
    if (trailer) {
      channel().send(messages::Response{trailer->replyNode, StoreCommand::error,
                                        serializeToBuffer(trailer->uuid, std::string(error.what()))});
    }
  }
}

void Dispatcher::report(messages::Call&& call) {
  std::stringstream stream = sstreamFromBuffer(call.buffer);
  const auto [requester, uuidText] = messages::deserializeDestinationAndUUID(stream);
  store_->addObserverNode(requester);
  channel().send(
      messages::Response{requester, StoreCommand::response, serializeToBuffer(uuidText, store_->report())});
}

void Dispatcher::response(messages::Response&& response) {
  auto [uuidText, stream] = splitUUIDAndResponse(response.buffer);
  auto it = pendingRequests_.find(uuidText);
  // An answer that comes after its requester gave up is treated like one
  // that outlived its deadline, whether or not the periodic sweep ran yet.
  if (it != pendingRequests_.end() && it->second.abandoned && it->second.abandoned->load()) {
    pendingRequests_.erase(it);
    it = pendingRequests_.end();
  }
  if (it != pendingRequests_.end()) {
    PendingRequest request = std::move(it->second);
    pendingRequests_.erase(it);
    if (response.command == StoreCommand::error) {
      const auto text = deserializeElement<std::string>(stream);
      if (request.onError) {
        request.onError(text);
      } else {
        log().error("request " + uuidText + " failed: " + text);
      }
    } else if (request.onAnswer) {
      request.onAnswer(stream);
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
