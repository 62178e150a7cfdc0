#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

#include "graph/nodes/BasicSinkNode.h"

namespace testsupport {

// Whether `condition` holds within five seconds, asked every millisecond.
inline bool eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 5000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// What `sink` receives until it holds at least `count` events, or five
// seconds have passed.
template <class Event>
std::vector<Event> collect(graph::nodes::BasicSinkNode<Event>& sink, std::size_t count) {
  std::vector<Event> events;
  eventually([&] {
    auto more = sink.getEventBuf();
    events.insert(events.end(), more.begin(), more.end());
    return events.size() >= count;
  });
  return events;
}

}  // namespace testsupport
