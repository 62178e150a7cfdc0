#include "vessa/ForkSafeMutex.h"

#include <pthread.h>

#include <cstdlib>

namespace vessa {

// The enrolled locks, newest first. Constant-initialized: a lock may be used
// by another library's static initializer before this one's have run.
struct ForkSafeMutexes {
  static constinit std::mutex mutex;
  static constinit ForkSafeMutex* first;
  static constinit bool handlersSet;

  // Takes every enrolled lock without a fixed order among them, since threads
  // nest them in whatever order their work does: waits for one, tries the
  // rest, and on a failed try releases what it took and waits for the one
  // that failed. So it never waits while it holds one of them.
  static void takeEvery() noexcept {
    mutex.lock();
    for (ForkSafeMutex* awaited = first; awaited != nullptr;) {
      awaited->mutex_.lock();
      ForkSafeMutex* busy = nullptr;
      for (auto* lock = first; lock != nullptr && busy == nullptr; lock = lock->next_) {
        if (lock != awaited && !lock->mutex_.try_lock()) busy = lock;
      }
      if (busy == nullptr) return;
      for (auto* lock = first; lock != busy; lock = lock->next_) {
        if (lock != awaited) lock->mutex_.unlock();
      }
      awaited->mutex_.unlock();
      awaited = busy;
    }
  }

  // In the parent and in the child, which has the forking thread only.
  static void releaseEvery() noexcept {
    for (auto* lock = first; lock != nullptr; lock = lock->next_) lock->mutex_.unlock();
    mutex.unlock();
  }
};

constinit std::mutex ForkSafeMutexes::mutex;
constinit ForkSafeMutex* ForkSafeMutexes::first = nullptr;
constinit bool ForkSafeMutexes::handlersSet = false;

void ForkSafeMutex::enrolNow() {
  std::lock_guard enrolling(ForkSafeMutexes::mutex);
  if (enrolled_.load(std::memory_order_relaxed)) return;
  if (!ForkSafeMutexes::handlersSet) {
    // Without its handlers a fork would leave these locks as plain ones.
    if (pthread_atfork(&ForkSafeMutexes::takeEvery, &ForkSafeMutexes::releaseEvery,
                       &ForkSafeMutexes::releaseEvery) != 0) {
      std::abort();
    }
    ForkSafeMutexes::handlersSet = true;
  }
  next_ = ForkSafeMutexes::first;
  ForkSafeMutexes::first = this;
  enrolled_.store(true, std::memory_order_release);
}

ForkSafeMutex::~ForkSafeMutex() {
  if (!enrolled_.load(std::memory_order_acquire)) return;
  std::lock_guard enrolling(ForkSafeMutexes::mutex);
  for (auto** link = &ForkSafeMutexes::first; *link != nullptr; link = &(*link)->next_) {
    if (*link == this) {
      *link = next_;
      break;
    }
  }
}

ForkSafeMutex* ForkSafeMutex::find(std::string_view name) noexcept {
  std::lock_guard enrolling(ForkSafeMutexes::mutex);
  for (auto* lock = ForkSafeMutexes::first; lock != nullptr; lock = lock->next_) {
    if (name == lock->name_) return lock;
  }
  return nullptr;
}

}  // namespace vessa
