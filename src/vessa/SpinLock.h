#pragma once

// A one-byte lock for short critical sections of the graph: it never sleeps,
// so a waiting thread keeps its processor busy. Not recursive.

#include <atomic>

namespace vessa {

class SpinLock {
 public:
  void lock() noexcept {
    while (flag_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() noexcept { flag_.clear(std::memory_order_release); }
  bool try_lock() noexcept { return !flag_.test_and_set(std::memory_order_acquire); }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

}  // namespace vessa
