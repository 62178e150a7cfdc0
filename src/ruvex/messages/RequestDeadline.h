#pragma once

// A requester waits for its answer until the request's deadline, and its
// dispatcher forgets the request at that same moment, destroying the callback
// and so breaking the promise behind the requester's future. The two race:
// when the dispatcher comes first, the requester wakes to a broken promise
// instead of its own time-out. A promise broken at or after the deadline
// therefore means "no answer in time"; one broken earlier means the node went
// away while the requester waited.

#include <future>
#include <stdexcept>

#include "ruvex/messages/Messages.h"

namespace ruvex::messages {

inline bool forgottenAtDeadline(const std::future_error& error, Clock::time_point deadline) {
  return error.code() == std::future_errc::broken_promise && Clock::now() >= deadline;
}

// The answer, or `timeoutText` when none came by the deadline.
template <class R>
R awaitAnswer(std::future<R>& future, Clock::time_point deadline, const char* timeoutText) {
  if (future.wait_until(deadline) == std::future_status::ready) {
    try {
      return future.get();
    } catch (const std::future_error& error) {
      if (!forgottenAtDeadline(error, deadline)) throw;
    }
  }
  throw std::runtime_error(timeoutText);
}

}  // namespace ruvex::messages
