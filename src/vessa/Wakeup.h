#pragma once

// A count of "something arrived" notices that one thread can sleep on. A
// graph runner waits on one while none of its nodes has work; the input
// channels of its nodes notify it on every put, and stop notifies it too.
//
// A notice costs an atomic increment while nobody sleeps; only a sleeper
// makes it take the lock and signal. The sleeper counts itself under the
// lock before it looks at the count, and the notifier bumps the count before
// it looks for sleepers, so a notice is never lost between the two.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vessa {

class Wakeup {
 public:
  Wakeup() = default;
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // How many notices were given so far; a waiter passes the value it saw.
  std::uint64_t count() const noexcept { return notices.load(); }

  void notify() noexcept {
    notices.fetch_add(1);
    if (sleepers.load() == 0) return;
    { std::lock_guard lock(mutex); }
    signal.notify_all();
  }

  // Sleeps until a notice after `seen` or until the time-out has passed;
  // true when woken by a notice (also one given before the call).
  bool waitFor(std::uint64_t seen, std::chrono::nanoseconds timeout) {
    std::unique_lock lock(mutex);
    sleepers.fetch_add(1);
    sleepingOn = seen;
    const bool woken = signal.wait_for(lock, timeout, [&] { return notices.load() != seen; });
    sleepers.fetch_sub(1);
    return woken;
  }

  // Whether a thread sleeps in waitFor and no notice came since the count it
  // passed, so that only its time-out or a later notice ends the sleep. For
  // tests that need a thread to have gone to sleep.
  bool asleep() {
    std::lock_guard lock(mutex);
    return sleepers.load() != 0 && notices.load() == sleepingOn;
  }

 private:
  std::atomic<std::uint64_t> notices{0};
  std::atomic<std::uint32_t> sleepers{0};
  std::uint64_t sleepingOn = 0;  // the count the last sleeper passed; under the lock
  std::mutex mutex;
  std::condition_variable signal;
};

}  // namespace vessa
