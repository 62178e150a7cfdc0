#pragma once

// A typed, thread-safe first-in-first-out queue. It connects graph nodes and
// carries the messages inside a node. It starts with room for 192 items but is
// not bounded by it: a put never waits and never refuses (it allocates another
// block instead); a receive takes an item at once or waits up to a time-out.
// Items put by one thread come out in the order they were put.
//
// A channel may have a watcher, a Wakeup that every put notifies: the runner
// of the graph its node belongs to, which sleeps while no input comes. A
// channel whose reader gains nothing from a batch without events (a sink
// that only collects or counts events) can drop such batches at the put, so
// that a producer that sends them never makes it grow.

#include <blockingconcurrentqueue.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "vessa/Wakeup.h"

namespace vessa {

namespace detail {

template <class T>
struct IsSharedBatch : std::false_type {};
template <class E>
struct IsSharedBatch<std::shared_ptr<std::vector<E>>> : std::true_type {};

// A shared batch that holds no event; anything else is never empty.
template <class T>
bool holdsNoEvent(const T& item) noexcept {
  if constexpr (IsSharedBatch<T>::value) {
    return !item || item->empty();
  } else {
    return false;
  }
}

}  // namespace detail

template <class T>
class Channel {
 public:
  static constexpr std::size_t initialCapacity = 192;

  Channel() : queue_(initialCapacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Puts an item at the back and wakes one waiting receiver and the
  // watcher. An item is lost only when no memory can be had for it, or when
  // the channel drops batches without events and this is one.
  void send(T&& item) {
    if (dropsBatchesWithoutEvents() && detail::holdsNoEvent(item)) return;
    queue_.enqueue(std::move(item));
    notifyWatcher();
  }
  void send(const T& item) {
    if (dropsBatchesWithoutEvents() && detail::holdsNoEvent(item)) return;
    queue_.enqueue(item);
    notifyWatcher();
  }

  // Puts a sequence of items, in their order, in one operation.
  void sendBulk(std::vector<T>&& items) {
    if (dropsBatchesWithoutEvents()) {
      std::erase_if(items, [](const T& item) { return detail::holdsNoEvent(item); });
    }
    if (items.empty()) return;
    queue_.enqueue_bulk(std::make_move_iterator(items.begin()), items.size());
    notifyWatcher();
  }

  // From now on, puts of a batch that holds no event (or of no batch at all)
  // leave the channel as it is. Set by the reader before it hands the
  // channel out.
  void dropBatchesWithoutEvents() noexcept { dropEmpty_.store(true, std::memory_order_relaxed); }
  bool dropsBatchesWithoutEvents() const noexcept { return dropEmpty_.load(std::memory_order_relaxed); }

  // Every later put notifies the watcher; none to stop that.
  void setWatcher(std::shared_ptr<Wakeup> watcher) {
    std::lock_guard lock(watcherMutex_);
    watched_.store(watcher != nullptr);
    watcher_ = std::move(watcher);
  }

  // Notifies the watcher with no put: the reader has work all the same (a
  // choice that releases what it kept queued).
  void wakeWatcher() { notifyWatcher(); }

  // Whether an item is queued; exact only while no other thread puts or takes.
  bool holdsItems() const { return queue_.size_approx() != 0; }

  std::optional<T> tryReceive() {
    T item;
    if (queue_.try_dequeue(item)) return item;
    return std::nullopt;
  }

  // Waits at most the time-out, counted in whole microseconds, for an item. A
  // time-out of less than a microsecond, negative ones included, only looks:
  // the queue takes a negative wait as one without end, and a deadline that
  // has passed must not become that.
  std::optional<T> receiveOrTimeout(const std::chrono::nanoseconds& timeout) {
    T item;
    const auto micros =
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
    if (queue_.wait_dequeue_timed(item, micros)) return item;
    return std::nullopt;
  }

 private:
  void notifyWatcher() {
    // A channel nobody watches (a sink's) pays one load per put.
    if (!watched_.load()) return;
    std::lock_guard lock(watcherMutex_);
    if (watcher_) watcher_->notify();
  }

  moodycamel::BlockingConcurrentQueue<T> queue_;
  std::atomic<bool> dropEmpty_{false};
  std::atomic<bool> watched_{false};
  std::mutex watcherMutex_;
  std::shared_ptr<Wakeup> watcher_;
};

}  // namespace vessa
