#pragma once

// A thread that takes the items of one channel and hands each to a hook. The
// deriving class stops the thread in its own destructor (stop()), so that the
// hook is never called on a half-destroyed object.

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>

#include "vessa/Channel.h"

namespace vessa {

template <class T>
class Consumer {
 public:
  explicit Consumer(Channel<T>& channel) : channel_(channel) {}
  Consumer(const Consumer&) = delete;
  Consumer& operator=(const Consumer&) = delete;
  virtual ~Consumer() = default;

 protected:
  // Handles one item on the consumer thread. It must not throw; whatever
  // escapes it is passed to unexpectedFailure and the thread goes on.
  virtual void enqueuedItem(T&& item) = 0;
  // Called on the consumer thread when enqueuedItem let an exception out.
  virtual void unexpectedFailure(std::exception_ptr) noexcept {}
  // Called on the consumer thread after every wait, whether or not an item
  // came, for work that is due by time rather than by item.
  virtual void afterWait() noexcept {}

  void start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { poll(); });
  }

  void stop() {
    running_.exchange(false);
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
  }

  Channel<T>& channel() { return channel_; }

 private:
  static constexpr std::chrono::nanoseconds wait{1'000'000};

  void poll() {
    while (running_.load()) {
      std::optional<T> item = channel_.receiveOrTimeout(wait);
      if (item) {
        try {
          enqueuedItem(std::move(*item));
        } catch (...) {
          unexpectedFailure(std::current_exception());
        }
      }
      afterWait();
    }
  }

  Channel<T>& channel_;
  std::thread thread_;
  std::atomic<bool> running_{true};
};

}  // namespace vessa
