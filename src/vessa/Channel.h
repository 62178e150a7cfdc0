#pragma once

// A typed, thread-safe first-in-first-out queue. It connects graph nodes and
// carries the messages inside a node. It starts with room for 192 items but is
// not bounded by it: a put never waits and never refuses (it allocates another
// block instead); a receive takes an item at once or waits up to a time-out.
// Items put by one thread come out in the order they were put.
//
// A channel of shared batches can also merge: sendMerging appends a batch's
// items to the batch it put last, as long as no receiver has taken that one,
// so that a consumer busy elsewhere finds one batch instead of one per put.

#include <blockingconcurrentqueue.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace vessa {

namespace detail {

template <class T>
struct IsSharedVector : std::false_type {};
template <class E>
struct IsSharedVector<std::shared_ptr<std::vector<E>>> : std::true_type {};

}  // namespace detail

template <class T>
class Channel {
 public:
  static constexpr std::size_t initialCapacity = 192;

  Channel() : queue_(initialCapacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Puts an item at the back and wakes one waiting receiver. An item is lost
  // only when no memory can be had for it.
  void send(T&& item) {
    closeMerge();
    queue_.enqueue(std::move(item));
  }
  void send(const T& item) {
    closeMerge();
    queue_.enqueue(item);
  }

  // Puts a sequence of items, in their order, in one operation.
  void sendBulk(std::vector<T>&& items) {
    closeMerge();
    queue_.enqueue_bulk(std::make_move_iterator(items.begin()), items.size());
  }

  // Appends the batch's items to the batch this call put last, if no
  // receiver has taken that one yet; puts the batch otherwise. The items keep
  // their order, and a receiver that takes the merged batch sees it whole: a
  // merge into a batch being taken completes first. The caller hands its
  // batches to this channel alone, so that only its receivers read them.
  void sendMerging(const T& batch) requires detail::IsSharedVector<T>::value {
    if (!batch) {
      send(batch);
      return;
    }
    // The open batch is this call's alone between the exchange and the store:
    // a receiver that took it waits for the store before it reads it.
    void* current = open.exchange(merging(), std::memory_order_acquire);
    for (unsigned spins = 0; current == merging(); ++spins) {
      pause(spins);  // another sender merges
      current = open.exchange(merging(), std::memory_order_acquire);
    }
    if (current != nullptr) {
      auto* events = static_cast<typename T::element_type*>(current);
      events->insert(events->end(), batch->begin(), batch->end());
      open.store(current, std::memory_order_release);
      return;
    }
    // Open before it is queued: whoever takes it finds it open and closes it.
    open.store(batch.get(), std::memory_order_release);
    queue_.enqueue(batch);
  }

  std::optional<T> tryReceive() {
    T item;
    if (queue_.try_dequeue(item)) return taken(std::move(item));
    return std::nullopt;
  }

  // Waits at most the time-out, counted in whole microseconds, for an item.
  std::optional<T> receiveOrTimeout(const std::chrono::nanoseconds& timeout) {
    T item;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    if (queue_.wait_dequeue_timed(item, static_cast<std::int64_t>(micros))) return taken(std::move(item));
    return std::nullopt;
  }

 private:
  // Marks the open batch while a merge appends to it.
  void* merging() { return &open; }

  // Ends merging into an item once it is taken: a merge still running into it
  // finishes before the receiver reads it.
  T taken(T&& item) {
    if constexpr (detail::IsSharedVector<T>::value) {
      if (open.load(std::memory_order_relaxed) != nullptr) close(item.get());
    }
    return std::move(item);
  }

  // A plain put ends merging, so that nothing sent later overtakes it.
  void closeMerge() {
    if constexpr (detail::IsSharedVector<T>::value) {
      if (open.load(std::memory_order_relaxed) != nullptr) close(nullptr);
    }
  }

  // Closes the open batch if it is `item` (any batch when null), once no
  // merge runs: the merge may be into `item`.
  void close(void* item) {
    void* current = open.load(std::memory_order_acquire);
    for (unsigned spins = 0; current != nullptr; ++spins) {
      if (current == merging()) {
        pause(spins);
        current = open.load(std::memory_order_acquire);
        continue;
      }
      if (item != nullptr && current != item) return;
      if (open.compare_exchange_weak(current, nullptr, std::memory_order_acquire)) return;
    }
  }

  // A merge copies one batch: waiting for it spins first, and gives the
  // processor away only when the merging thread seems not to run.
  static void pause(unsigned spins) {
    if (spins >= 4096) std::this_thread::yield();
  }

  moodycamel::BlockingConcurrentQueue<T> queue_;
  // The items of the batch sendMerging put last while no receiver has taken
  // it, or merging() while a merge appends to it.
  std::atomic<void*> open{nullptr};
};

}  // namespace vessa
