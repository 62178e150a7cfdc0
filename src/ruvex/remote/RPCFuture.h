#pragma once

// How long requesters wait for their answers, and the wait itself. The
// promise behind the future is owned by the response handlers alone (see
// remote::Element::request): an error answer fails it with the served error's
// text, and handlers destroyed unrun (the node torn down) break it, which ends
// the wait at once.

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

// Waits until the request's deadline, the moment its dispatcher forgets it;
// "RPC timeout!" when no answer came by then.
template <class R>
R awaitResult(std::future<R>& future, messages::Clock::time_point deadline) {
  return messages::awaitAnswer(future, deadline, "RPC timeout!");
}

}  // namespace ruvex
