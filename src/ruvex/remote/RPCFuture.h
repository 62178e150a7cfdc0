#pragma once

// The wait of a requester for its answer: a promise shared by every copy of
// the response callback, and the future the caller waits on. An error answer
// fails the future with the served error's text; a callback destroyed unrun
// (the node torn down) breaks the promise, which ends the wait at once.

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <utility>

#include "ruvex/Serialization.h"
#include "ruvex/messages/RequestDeadline.h"
#include "ruvex/remote/Element.h"

namespace ruvex {

// How long requesters wait. Tests shorten them.
struct TimeLimits {
  std::chrono::milliseconds methodCall{std::chrono::minutes(60)};
  std::chrono::milliseconds memberRead{std::chrono::seconds(10)};
  std::chrono::milliseconds contentRequest{std::chrono::seconds(1)};
};

TimeLimits timeLimits();
void setTimeLimits(const TimeLimits& limits);

template <class R>
std::pair<remote::ResponseHandlers, std::future<R>> RPCFuture(std::chrono::milliseconds limit) {
  auto promise = std::make_shared<std::promise<R>>();
  std::future<R> future = promise->get_future();
  remote::ResponseHandlers handlers;
  handlers.onAnswer = [promise](std::stringstream& stream) {
    if constexpr (std::is_void_v<R>) {
      promise->set_value();
    } else {
      promise->set_value(deserializeElement<R>(stream));
    }
  };
  handlers.onError = [promise](const std::string& text) {
    promise->set_exception(std::make_exception_ptr(std::runtime_error(text)));
  };
  handlers.deadline = messages::Clock::now() + limit;
  return {std::move(handlers), std::move(future)};
}

// Waits until the request's deadline, the moment its dispatcher forgets it;
// "RPC timeout!" when no answer came by then.
template <class R>
R awaitResult(std::future<R>& future, messages::Clock::time_point deadline) {
  return messages::awaitAnswer(future, deadline, "RPC timeout!");
}

}  // namespace ruvex
