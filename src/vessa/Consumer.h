#pragma once

// A thread that takes the items of one channel and hands each to a hook. The
// deriving class stops the thread in its own destructor (stop()), so that the
// hook is never called on a half-destroyed object.
//
// The thread sleeps while there is nothing to do: it becomes the channel's
// watcher, so that every put wakes it, and otherwise sleeps until the time
// its deriving class asks to be called again, or until wake() or stop(). It
// never wakes only to look.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <thread>

#include "vessa/Channel.h"
#include "vessa/ProcessEnd.h"
#include "vessa/Wakeup.h"

namespace vessa {

template <class T>
class Consumer {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes the channel's watcher: the channel is this consumer's alone.
  explicit Consumer(Channel<T>& channel) : channel_(channel) { channel_.setWatcher(wakeup_); }
  Consumer(const Consumer&) = delete;
  Consumer& operator=(const Consumer&) = delete;
  virtual ~Consumer() = default;

  // Whether the thread sleeps and nothing was announced since it last
  // looked: only its due time, an item, wake() or stop() ends that sleep.
  // For tests that need it asleep.
  bool asleep() const { return wakeup_->asleep(); }
  // Whether stop() was called. For tests that need the thread told to stop.
  bool stopping() const { return !running_.load(); }

 protected:
  // Handles one item on the consumer thread. It must not throw; whatever
  // escapes it is passed to unexpectedFailure and the thread goes on.
  virtual void enqueuedItem(T&& item) = 0;
  // Called on the consumer thread when enqueuedItem let an exception out.
  virtual void unexpectedFailure(std::exception_ptr) noexcept {}
  // Called on the consumer thread after every item and every wake-up, for
  // work that is due by time or that wake() announced rather than by item.
  // `woken`: no item came with this call, and notices came since the last
  // call without one (a wake(), or puts whose items were taken meanwhile).
  // Returns when it is due next: the thread sleeps at most until then
  // (Clock::time_point::max() for no time at all).
  virtual Clock::time_point afterWait(bool /*woken*/) noexcept { return Clock::time_point::max(); }

  // The thread is enlisted for the process's end until stop(), which the end
  // calls too: the deriving class's destructor runs that stop before
  // anything goes.
  void start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { poll(); });
    runner_ = thread_.get_id();
    enlistment_ = enlistThread(this, ThreadRank::node,
                               [](void* self) noexcept { static_cast<Consumer*>(self)->stop(); });
    if (!enlistment_) {
      stop();
    }
  }

  void stop() noexcept {
    const bool onThread = runner_ == std::this_thread::get_id();
    // On its own thread the consumer only learns that it is to end.
    if (!onThread) enlistment_.discharge();
    running_.exchange(false);
    wakeup_->notify();
    if (thread_.joinable() && !onThread) thread_.join();
  }

  // Wakes the thread from any thread: afterWait runs soon, `woken` set.
  void wake() noexcept { wakeup_->notify(); }

  Channel<T>& channel() { return channel_; }

 private:
  // The longest single sleep; a sleep without a due time ends after it, only
  // to begin again. It keeps the sleep's end far from the clock's range.
  static constexpr std::chrono::hours longestSleep{1};

  void poll() {
    // The notice count when the hook last ran without an item: a notice
    // after it is a wake() or a put, and the hook hears of it even when the
    // thread took the count before it could sleep on it. The wakeup is this
    // consumer's own, so notices given before the thread started count too.
    std::uint64_t looked = 0;
    while (running_.load()) {
      // Read before looking at the queue: a put after the look counts as a
      // notice the sleep below does not miss.
      const std::uint64_t seen = wakeup_->count();
      std::optional<T> item = channel_.tryReceive();
      if (item) {
        try {
          enqueuedItem(std::move(*item));
        } catch (...) {
          unexpectedFailure(std::current_exception());
        }
      }
      const bool woken = !item && seen != looked;
      if (!item) looked = seen;
      const Clock::time_point due = afterWait(woken);
      // After an item, look again before sleeping.
      if (item || !running_.load()) continue;
      const auto now = Clock::now();
      if (due <= now) continue;
      const auto sleep = due - now < longestSleep ? std::chrono::nanoseconds(due - now)
                                                  : std::chrono::nanoseconds(longestSleep);
      wakeup_->waitFor(seen, sleep);
    }
  }

  Channel<T>& channel_;
  std::shared_ptr<Wakeup> wakeup_ = std::make_shared<Wakeup>();
  std::thread thread_;
  // The thread's id, set once as it starts: the process's end may be joining
  // `thread_` while the owner's stop asks whether it runs on it.
  std::thread::id runner_;
  std::atomic<bool> running_{true};
  // Last, so that it goes first: a deriving class that forgot its stop
  // still leaves no stop for the end to call on it.
  ThreadEnlistment enlistment_;
};

}  // namespace vessa
