#include "ruvex/remote/Element.h"

#include <atomic>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "ruvex/remote/RPCFuture.h"

namespace ruvex::remote {

messages::Call Element::internalCall() const {
  messages::Call call;
  call.header = internalMessages_.front().first;
  call.buffer = internalMessages_.front().second;
  for (auto link = std::next(internalMessages_.begin()); link != internalMessages_.end(); ++link) {
    appendArgsToBuffer(call.buffer, link->first);
    call.buffer.insert(call.buffer.end(), link->second.begin(), link->second.end());
  }
  return call;
}

void Element::refuseIfClosed() const {
  if (channel_->storeClosed(reference_.storeId))
    throw std::runtime_error(storeClosedText(reference_.storeId));
}

void Element::send(messages::Set&& set) const {
  refuseIfClosed();
  if (!isChild()) {
    channel_->send(std::move(set));
    return;
  }
  channel_->send(internalCall().withInternalMessage(std::move(set)));
}

void Element::send(messages::Call&& call, ResponseHandlers&& handlers) const {
  refuseIfClosed();
  messages::Call outgoing = isChild() ? internalCall().withInternalMessage(std::move(call)) : std::move(call);
  outgoing.callback = std::move(handlers.onAnswer);
  outgoing.onError = std::move(handlers.onError);
  outgoing.deadline = handlers.deadline;
  outgoing.abandoned = std::move(handlers.abandoned);
  channel_->send(std::move(outgoing));
}

std::stringstream Element::request(messages::Call&& call, std::chrono::milliseconds limit) const {
  auto promise = std::make_shared<std::promise<std::string>>();
  std::future<std::string> future = promise->get_future();
  ResponseHandlers handlers;
  handlers.onAnswer = [promise](std::stringstream& stream) {
    promise->set_value(std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()));
  };
  // The handlers own the promise alone: when the node drops them unrun, the
  // promise breaks and the wait ends at once.
  handlers.onError = [promise = std::move(promise)](const messages::Failure& failure) {
    promise->set_exception(failure.exception());
  };
  handlers.deadline = messages::Clock::now() + limit;
  const auto deadline = handlers.deadline;
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  handlers.abandoned = abandoned;
  send(std::move(call), std::move(handlers));
  try {
    return std::stringstream(awaitResult(future, deadline),
                             std::ios_base::in | std::ios_base::out | std::ios_base::binary);
  } catch (...) {
    // An interrupted wait leaves the request pending: its answer, should it
    // still come, must find nobody.
    abandoned->store(true);
    // An interrupted wait: the dispatcher forgets the request now rather than
    // at its deadline. After an answer, a broken promise (the node going
    // away) or the deadline there is nothing left to forget early.
    if (future.valid() && messages::Clock::now() < deadline &&
        future.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      channel_->wakeWatcher();
    }
    throw;
  }
}

}  // namespace ruvex::remote
