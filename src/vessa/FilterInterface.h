#pragma once

// The implementation of NodeInterface that filter nodes derive from: one input
// channel of In batches and an ordered list of destination channels of Out
// batches. A result batch is put, shared, into every destination that still
// exists. FilterInterface<void, Out> is a source (no input) and
// FilterInterface<In, void> a sink (no destinations).
//
// Destinations are changed by one thread (Python, a node's dispatcher) while
// another forwards through them (a device thread, a graph runner), so the list
// has a lock of its own per node. A forward holds it only across puts, which
// never wait.

#include <any>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "vessa/Channel.h"
#include "vessa/NodeInterface.h"

namespace vessa {

namespace detail {

// Removes the elements for which the predicate holds, keeping the order of the
// others; returns how many it removed.
template <class T, class Predicate>
typename std::vector<T>::size_type eraseIf(std::vector<T>& values, Predicate&& predicate) {
  const auto before = values.size();
  std::erase_if(values, std::forward<Predicate>(predicate));
  return before - values.size();
}

// Two weak pointers name the same channel when they share its control block,
// whether or not the channel still exists.
template <class A, class B>
bool sameOwner(const std::weak_ptr<A>& a, const std::weak_ptr<B>& b) {
  return !a.owner_before(b) && !b.owner_before(a);
}

// The channel that a type-erased input handle names, if it carries batches of
// exactly type B; an empty pointer otherwise.
template <class B>
std::weak_ptr<Channel<B>> channelOf(const std::any* handle) {
  if (handle == nullptr) return {};
  const auto* channel = std::any_cast<std::weak_ptr<Channel<B>>>(handle);
  return channel != nullptr ? *channel : std::weak_ptr<Channel<B>>{};
}

}  // namespace detail

// The input side shared by filters and sinks.
template <class In>
class InputSide {
 public:
  InputSide()
      : inputChannel(std::make_shared<Channel<In>>()),
        inputChannelHandle(std::weak_ptr<Channel<In>>(inputChannel)) {}

 protected:
  void watchInputChannel(std::shared_ptr<Wakeup> watcher) { inputChannel->setWatcher(std::move(watcher)); }
  bool inputChannelHoldsItems() const { return inputChannel->holdsItems(); }

  std::shared_ptr<Channel<In>> inputChannel;
  std::any inputChannelHandle;
};

// The output side shared by filters and sources.
template <class Out>
class OutputSide {
 public:
  bool addDestinationChannel(const std::any* handle) {
    auto channel = parseDestinationChannel(handle);
    if (channel.expired()) return false;
    std::lock_guard lock(destinationsMutex);
    destinations.push_back(std::move(channel));
    return true;
  }

  bool removeDestinationChannel(const std::any* handle) {
    const auto channel = parseDestinationChannel(handle);
    if (isEmptyWeak(channel)) return false;
    std::lock_guard lock(destinationsMutex);
    return detail::eraseIf(destinations,
                           [&](const auto& entry) { return detail::sameOwner(entry, channel); }) != 0;
  }

 protected:
  static std::weak_ptr<Channel<Out>> parseDestinationChannel(const std::any* handle) {
    return detail::channelOf<Out>(handle);
  }

  // Puts one batch into every live destination, then drops the dead entries.
  template <class Batch>
  void forwardResult(Batch&& batch) {
    std::lock_guard lock(destinationsMutex);
    for (const auto& entry : destinations) {
      if (auto channel = entry.lock()) channel->send(batch);
    }
    removeExpiredDestinationsLocked();
  }

  // Puts a sequence of batches, in order, into every live destination with one
  // bulk put each; with no batches it only drops the dead entries.
  template <class Batch>
  void forwardResultsInBulk(std::vector<Batch>&& batches) {
    std::lock_guard lock(destinationsMutex);
    if (!batches.empty()) {
      for (const auto& entry : destinations) {
        if (auto channel = entry.lock()) channel->sendBulk(std::vector<Batch>(batches));
      }
    }
    removeExpiredDestinationsLocked();
  }

  void removeExpiredDestinations() {
    std::lock_guard lock(destinationsMutex);
    removeExpiredDestinationsLocked();
  }

  std::size_t destinationCount() const {
    std::lock_guard lock(destinationsMutex);
    return destinations.size();
  }

  mutable std::mutex destinationsMutex;
  std::vector<std::weak_ptr<Channel<Out>>> destinations;

 private:
  static bool isEmptyWeak(const std::weak_ptr<Channel<Out>>& channel) {
    return !channel.owner_before(std::weak_ptr<Channel<Out>>{}) &&
           !std::weak_ptr<Channel<Out>>{}.owner_before(channel);
  }

  void removeExpiredDestinationsLocked() {
    detail::eraseIf(destinations, [](const auto& entry) { return entry.expired(); });
  }
};

template <class In, class Out>
class FilterInterface : public NodeInterface, public InputSide<In>, public OutputSide<Out> {
 public:
  const std::any* getInputChannel() const override { return &this->inputChannelHandle; }
  bool connectTo(NodeInterface& next) override { return addDestination(next.getInputChannel()); }
  bool disconnectFrom(NodeInterface& next) override { return removeDestination(next.getInputChannel()); }
  bool addDestination(const std::any* handle) override { return this->addDestinationChannel(handle); }
  bool removeDestination(const std::any* handle) override { return this->removeDestinationChannel(handle); }
  void watchInput(std::shared_ptr<Wakeup> watcher) override { this->watchInputChannel(std::move(watcher)); }
  bool holdsQueuedInput() const override { return this->inputChannelHoldsItems(); }
};

// A source: fed from outside the graph, it has no input and no node accepts it
// as a destination (its handle is empty).
template <class Out>
class FilterInterface<void, Out> : public NodeInterface, public OutputSide<Out> {
 public:
  const std::any* getInputChannel() const override { return &inputChannelHandle; }
  bool connectTo(NodeInterface& next) override { return addDestination(next.getInputChannel()); }
  bool disconnectFrom(NodeInterface& next) override { return removeDestination(next.getInputChannel()); }
  bool addDestination(const std::any* handle) override { return this->addDestinationChannel(handle); }
  bool removeDestination(const std::any* handle) override { return this->removeDestinationChannel(handle); }

 protected:
  std::any inputChannelHandle;
};

// A sink: it takes batches and passes nothing on.
template <class In>
class FilterInterface<In, void> : public NodeInterface, public InputSide<In> {
 public:
  const std::any* getInputChannel() const override { return &this->inputChannelHandle; }
  bool connectTo(NodeInterface&) override { return false; }
  bool disconnectFrom(NodeInterface&) override { return false; }
  bool addDestination(const std::any*) override { return false; }
  bool removeDestination(const std::any*) override { return false; }
  void watchInput(std::shared_ptr<Wakeup> watcher) override { this->watchInputChannel(std::move(watcher)); }
  bool holdsQueuedInput() const override { return this->inputChannelHoldsItems(); }
};

template <class Out>
using SourceInterface = FilterInterface<void, Out>;
template <class In>
using SinkInterface = FilterInterface<In, void>;

}  // namespace vessa
