#pragma once

// The lock of a graph. Its runner takes it again straight after each pass,
// so waiters are served in the order they came (a ticket lock): a thread that
// asks for the lock while a pass runs gets it when that pass ends, before the
// next pass, and try_lock fails while anyone waits. A waiter spins briefly,
// then yields its processor until its turn comes. Not recursive.

#include <atomic>
#include <cstdint>
#include <thread>

namespace vessa {

class SpinLock {
 public:
  void lock() noexcept {
    const auto ticket = next_.fetch_add(1, std::memory_order_relaxed);
    for (unsigned spins = 0; serving_.load(std::memory_order_acquire) != ticket; ++spins) {
      if (spins >= spinsBeforeYielding) std::this_thread::yield();
    }
  }

  void unlock() noexcept {
    serving_.store(serving_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }

  // Takes the lock only when it is free and nobody waits for it.
  bool try_lock() noexcept {
    auto free = serving_.load(std::memory_order_acquire);
    return next_.compare_exchange_strong(free, free + 1, std::memory_order_acquire,
                                         std::memory_order_relaxed);
  }

 private:
  static constexpr unsigned spinsBeforeYielding = 64;

  std::atomic<std::uint32_t> next_{0};
  std::atomic<std::uint32_t> serving_{0};
};

}  // namespace vessa
