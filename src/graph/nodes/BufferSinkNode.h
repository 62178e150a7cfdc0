#pragma once

// The sink a Python program creates to collect events, with waits that end on
// a count, a time-out or an interrupt. Its graph step is empty: the caller
// drains it. The waits poll every 10 ms; the forms that Python calls give up
// the interpreter lock while they wait and end when the user interrupts.

#include <chrono>
#include <cstdint>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "graph/nodes/RegisteredNames.h"
#include "graph/nodes/SinkNode.h"
#include "ruvex/Meta.h"
#include "vessa/Interruption.h"

namespace graph::nodes {

template <class E>
class BufferSinkNode : public SinkNode<std::shared_ptr<std::vector<E>>> {
 public:
  using Timeout = std::optional<std::chrono::milliseconds>;
  using StopPredicate = std::function<bool()>;

  // A batch without events adds nothing a caller could see; it is not
  // queued, so that a producer that sends such batches (one per pass of a
  // running graph, say) does not fill the channel while nobody drains it.
  BufferSinkNode() { this->inputChannel->dropBatchesWithoutEvents(); }

  // The caller drains the sink, not a graph step: what waits in the input is
  // no reason for a runner to step again.
  bool holdsQueuedInput() const override { return false; }

  // Whatever has arrived, at once.
  std::vector<E> getEvents() {
    waitForNEvents(0, std::nullopt, {});
    return takeAll();
  }

  // Waits for at least one event (or the time-out or the predicate), then
  // returns everything buffered; empty after a time-out.
  std::vector<E> getEventsBlocking(Timeout timeout, const StopPredicate& stop) {
    waitForNEvents(1, timeout, stop);
    return takeAll();
  }

  // Waits for count events; returns the first count of them and keeps the
  // rest, or all there are after a time-out or a stop.
  std::vector<E> getNEvents(std::uint64_t count, Timeout timeout, const StopPredicate& stop) {
    waitForNEvents(count, timeout, stop);
    std::lock_guard lock(bufferMutex);
    if (eventBuffer.size() <= count) return std::exchange(eventBuffer, {});
    const auto split = eventBuffer.begin() + static_cast<std::ptrdiff_t>(count);
    std::vector<E> first(std::make_move_iterator(eventBuffer.begin()), std::make_move_iterator(split));
    eventBuffer.erase(eventBuffer.begin(), split);
    return first;
  }

  // The checks run in the order count, time-out, predicate: a wait whose
  // count is already reached never asks the predicate.
  void waitForNEvents(std::uint64_t count, Timeout timeout, const StopPredicate& stop) {
    const auto start = std::chrono::steady_clock::now();
    while (true) {
      if (drain() >= count) return;
      if (timeout && *timeout < longestTimeout && std::chrono::steady_clock::now() - start > *timeout) return;
      if (stop && stop()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Whether anything was drained and not yet taken; batches still queued in
  // the input channel do not count.
  bool isEmpty() const noexcept {
    std::lock_guard lock(bufferMutex);
    return eventBuffer.empty();
  }

  // The forms Python calls: the time-out in whole milliseconds, a signed
  // 32-bit number, or none. A negative time-out has passed at the first check:
  // the wait drains once and returns.
  std::vector<E> getBuf() {
    std::cerr
        << "Warning: get_buf is deprecated and will be removed in a future release, use get_events instead."
        << std::endl;
    return getEvents();
  }

  std::vector<E> getEventsBlockingInterruptible(std::optional<std::int32_t> timeoutMs) {
    vessa::BlockingRegion outsideInterpreter;
    return getEventsBlocking(toTimeout(timeoutMs), interruptible);
  }

  std::vector<E> getNEventsInterruptible(std::uint64_t count, std::optional<std::int32_t> timeoutMs) {
    vessa::BlockingRegion outsideInterpreter;
    return getNEvents(count, toTimeout(timeoutMs), interruptible);
  }

 private:
  // Longer time-outs count as none: the clock's nanoseconds could not hold them.
  static constexpr auto longestTimeout =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::nanoseconds::max() / 2);

  // An interrupt throws out of the wait; the predicate itself never ends it.
  static bool interruptible() {
    vessa::checkInterruption();
    return false;
  }

  static Timeout toTimeout(std::optional<std::int32_t> milliseconds) {
    if (!milliseconds) return std::nullopt;
    return std::chrono::milliseconds(*milliseconds);
  }

  // Moves every queued batch's events into the buffer; returns its size.
  std::size_t drain() {
    std::lock_guard lock(bufferMutex);
    while (auto batch = this->inputChannel->tryReceive()) {
      // A batch nobody else holds any more is taken whole instead of copied.
      if (eventBuffer.empty() && batch->use_count() == 1) {
        eventBuffer.swap(**batch);
      } else {
        eventBuffer.insert(eventBuffer.end(), (*batch)->begin(), (*batch)->end());
      }
    }
    return eventBuffer.size();
  }

  std::vector<E> takeAll() {
    std::lock_guard lock(bufferMutex);
    return std::exchange(eventBuffer, {});
  }

  // Python calls wait without the interpreter lock, so the lock no longer
  // keeps two callers apart; this one does.
  mutable std::mutex bufferMutex;
  std::vector<E> eventBuffer;
};

}  // namespace graph::nodes

template <class E>
struct ruvex::RegisterImplementation<graph::nodes::BufferSinkNode<E>> {
  static std::string registerName() { return graph::nodes::detail::nodeName<E>("BufferSinkNode_"); }
};

template <class E>
struct ruvex::MetaHolder<graph::nodes::BufferSinkNode<E>> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<vessa::NodeInterface>;
};

template <class E>
struct ruvex::MetaFunctionHolder<graph::nodes::BufferSinkNode<E>> {
  using Node = graph::nodes::BufferSinkNode<E>;
  static constexpr auto memberFuncs = std::make_tuple(
      method("isEmpty", &Node::isEmpty), method("getBuf", &Node::getBuf),
      method("getEvents", &Node::getEvents),
      method("getEventsBlocking", &Node::getEventsBlockingInterruptible, parameters("timeout_ms")),
      method("getNEvents", &Node::getNEventsInterruptible, parameters("count", "timeout_ms")),
      method("getInputChannel", &Node::getInput));
};
