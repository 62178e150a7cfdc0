#pragma once

// A requester waits for its answer until the request's deadline, and its
// dispatcher forgets the request at that same moment, destroying the callback
// and so breaking the promise behind the requester's future. The two race:
// when the dispatcher comes first, the requester wakes to a broken promise
// instead of its own time-out. A promise broken at or after the deadline
// therefore means "no answer in time"; one broken earlier means the node went
// away while the requester waited.
//
// A requester may wait for up to an hour, so the wait is cut into short
// slices between which the user's interrupt is looked for (through the hooks
// of vessa/Interruption.h): an interrupted wait ends with the embedding's
// error, and its caller abandons the request.

#include <algorithm>
#include <chrono>
#include <future>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "ruvex/messages/Messages.h"
#include "vessa/Interruption.h"

namespace ruvex::messages {

inline bool forgottenAtDeadline(const std::future_error& error, Clock::time_point deadline) {
  return error.code() == std::future_errc::broken_promise && Clock::now() >= deadline;
}

// Takes the result out of a ready future. An error the result state holds is
// raised as a copy of its own, read while this thread still holds the state:
// the node's other threads may drop the state's last other owner at any moment,
// and the stored error object is shared through a count inside the C++
// runtime that race checkers cannot see. The only errors stored are those of
// error answers and of broken promises.
template <class R>
R takeResult(std::future<R>& future) {
  std::shared_future<R> result = future.share();
  try {
    if constexpr (std::is_void_v<R>) {
      result.get();
      return;
    } else {
      // The promise is satisfied and this is the state's only reader.
      return std::move(const_cast<R&>(result.get()));
    }
  } catch (const std::future_error& error) {
    throw std::future_error(static_cast<std::future_errc>(error.code().value()));
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(error.what());
  }
}

// How often a waiting requester looks for an interrupt.
inline constexpr std::chrono::milliseconds interruptionSlice{10};

// Waits until the future is ready or `until` has come, whichever is first;
// throws what the interruption check throws.
template <class R>
std::future_status waitInterruptibly(std::future<R>& future, Clock::time_point until) {
  while (true) {
    const auto sliceEnd = std::min(until, Clock::now() + interruptionSlice);
    if (future.wait_until(sliceEnd) == std::future_status::ready) return std::future_status::ready;
    if (sliceEnd == until) return std::future_status::timeout;
    vessa::checkInterruption();
  }
}

// The answer, or `timeoutText` when none came by the deadline.
template <class R>
R awaitAnswer(std::future<R>& future, Clock::time_point deadline, const char* timeoutText) {
  if (waitInterruptibly(future, deadline) == std::future_status::ready) {
    try {
      return takeResult(future);
    } catch (const std::future_error& error) {
      if (!forgottenAtDeadline(error, deadline)) throw;
    }
  }
  throw std::runtime_error(timeoutText);
}

}  // namespace ruvex::messages
