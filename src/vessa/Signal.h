#pragma once

// A list of subscribers called in connection order with the same arguments.
// The lock is held while they run, so a subscriber connected during an emit
// is first called by the next emit.

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace vessa {

template <class... Args>
class Signal {
 public:
  using Subscriber = std::function<void(Args...)>;

  void connect(Subscriber subscriber) {
    std::lock_guard lock(mutex_);
    subscribers_.push_back(std::move(subscriber));
  }

  template <class Object>
  void connect(Object& object, void (Object::*member)(Args...)) {
    connect([&object, member](Args... args) { (object.*member)(std::move(args)...); });
  }

  // Every subscriber gets its own copy of the arguments.
  void emit(const Args&... args) {
    std::lock_guard lock(mutex_);
    for (const auto& subscriber : subscribers_) subscriber(args...);
  }

 private:
  std::mutex mutex_;
  std::vector<Subscriber> subscribers_;
};

}  // namespace vessa
