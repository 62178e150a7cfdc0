#include "ruvex/remote/Element.h"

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

void Element::send(messages::Set&& set) const {
  if (!isChild()) {
    channel_->send(std::move(set));
    return;
  }
  channel_->send(internalCall().withInternalMessage(std::move(set)));
}

void Element::send(messages::Call&& call, ResponseHandlers&& handlers) const {
  messages::Call outgoing = isChild() ? internalCall().withInternalMessage(std::move(call)) : std::move(call);
  outgoing.callback = std::move(handlers.onAnswer);
  outgoing.onError = std::move(handlers.onError);
  outgoing.deadline = handlers.deadline;
  channel_->send(std::move(outgoing));
}

}  // namespace ruvex::remote
