#pragma once

// A typed, thread-safe first-in-first-out queue. It connects graph nodes and
// carries the messages inside a node. It starts with room for 192 items but is
// not bounded by it: a put never waits and never refuses (it allocates another
// block instead); a receive takes an item at once or waits up to a time-out.
// Items put by one thread come out in the order they were put.

#include <blockingconcurrentqueue.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace vessa {

template <class T>
class Channel {
 public:
  static constexpr std::size_t initialCapacity = 192;

  Channel() : queue_(initialCapacity) {}
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Puts an item at the back and wakes one waiting receiver. An item is lost
  // only when no memory can be had for it.
  void send(T&& item) { queue_.enqueue(std::move(item)); }
  void send(const T& item) { queue_.enqueue(item); }

  // Puts a sequence of items, in their order, in one operation.
  void sendBulk(std::vector<T>&& items) {
    queue_.enqueue_bulk(std::make_move_iterator(items.begin()), items.size());
  }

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
  moodycamel::BlockingConcurrentQueue<T> queue_;
};

}  // namespace vessa
