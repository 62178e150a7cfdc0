#include "vessa/ForkSafeMutex.h"

#include <pthread.h>

#include <cstdlib>

namespace vessa {

// The enrolled locks, newest first: a list that only grows at its head, whose
// links never change once in it, so the fork walks it without a lock.
// Constant-initialized: a lock may be used by another library's static
// initializer before this one's have run.
struct ForkSafeMutexes {
  // Held while a lock joins the list; the fork holds it from the moment it
  // has every lock until the fork is done, so that none joins unseen.
  static constinit std::mutex enrolling;
  static constinit std::atomic<ForkSafeMutex*> first;

  // Takes every lock from `from` on without a fixed order among them, since
  // threads nest them in whatever order their work does: waits for one,
  // tries the rest, and on a failed try releases what it took and waits for
  // the one that failed. So it never waits while it holds one of them.
  static void takeAll(ForkSafeMutex* from) noexcept {
    for (ForkSafeMutex* awaited = from; awaited != nullptr;) {
      awaited->mutex_.lock();
      ForkSafeMutex* busy = nullptr;
      for (auto* lock = from; lock != nullptr && busy == nullptr; lock = lock->next_) {
        if (lock != awaited && !lock->mutex_.try_lock()) busy = lock;
      }
      if (busy == nullptr) return;
      for (auto* lock = from; lock != busy; lock = lock->next_) {
        if (lock != awaited) lock->mutex_.unlock();
      }
      awaited->mutex_.unlock();
      awaited = busy;
    }
  }

  static void releaseAll(ForkSafeMutex* from) noexcept {
    for (auto* lock = from; lock != nullptr; lock = lock->next_) lock->mutex_.unlock();
  }

  // The list's lock is taken last: a thread that holds one of the locks may
  // enrol another meanwhile, and it must not wait for the fork while the fork
  // waits for it. One that joined meanwhile is taken on the next round.
  static void takeEvery() noexcept {
    for (;;) {
      ForkSafeMutex* const seen = first.load(std::memory_order_acquire);
      takeAll(seen);
      enrolling.lock();
      if (first.load(std::memory_order_relaxed) == seen) return;
      enrolling.unlock();
      releaseAll(seen);
    }
  }

  // In the parent and in the child, which has the forking thread only.
  static void releaseEvery() noexcept {
    releaseAll(first.load(std::memory_order_relaxed));
    enrolling.unlock();
  }
};

constinit std::mutex ForkSafeMutexes::enrolling;
constinit std::atomic<ForkSafeMutex*> ForkSafeMutexes::first{nullptr};

namespace {

// Set at the library's load, while no other thread runs: set on a first use
// instead, it would wait for a fork in progress while holding the list.
[[maybe_unused]] const bool handlersSet = [] {
  // Without its handlers a fork would leave these locks as plain ones.
  if (pthread_atfork(&ForkSafeMutexes::takeEvery, &ForkSafeMutexes::releaseEvery,
                     &ForkSafeMutexes::releaseEvery) != 0) {
    std::abort();
  }
  return true;
}();

}  // namespace

void ForkSafeMutex::enrolNow() {
  std::lock_guard lock(ForkSafeMutexes::enrolling);
  if (enrolled_.load(std::memory_order_relaxed)) return;
  next_ = ForkSafeMutexes::first.load(std::memory_order_relaxed);
  ForkSafeMutexes::first.store(this, std::memory_order_release);
  enrolled_.store(true, std::memory_order_release);
}

ForkSafeMutex* ForkSafeMutex::find(std::string_view name) noexcept {
  for (auto* lock = ForkSafeMutexes::first.load(std::memory_order_acquire); lock != nullptr;
       lock = lock->next_) {
    if (name == lock->name_) return lock;
  }
  return nullptr;
}

}  // namespace vessa
