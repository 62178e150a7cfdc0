#pragma once

// The step shared by the nodes over camera-event batches: take every queued
// batch without waiting and merge them into one output batch, keeping the
// events a test passes (asked once per event, in order) and changing each
// kept one. A lone batch that nobody else holds any more is changed in place
// and passed on; otherwise the kept events are copied into a new batch, so
// a batch another node still holds is never changed.

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "vessa/Channel.h"

namespace graph::nodes::detail {

// Keeps in place the events of events[0, count) that the test passes, changed,
// and returns how many it kept. The test and the change come by value: copies
// whose address only the loop knows stay in registers while it writes events.
template <class E, class Keep, class Change>
std::size_t keepInPlace(E* events, std::size_t count, Keep keep, Change change) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!keep(events[i])) continue;
    E event = events[i];
    change(event);
    events[kept++] = event;
  }
  return kept;
}

template <class E, class Keep, class Change>
std::shared_ptr<std::vector<E>> mergeQueuedBatches(vessa::Channel<std::shared_ptr<std::vector<E>>>& channel,
                                                   Keep&& keep, Change&& change) {
  auto first = channel.tryReceive();
  auto second = first ? channel.tryReceive() : std::nullopt;
  if (first && !second && first->use_count() == 1) {
    auto merged = std::move(*first);
    auto& events = *merged;
    events.resize(keepInPlace(events.data(), events.size(), keep, change));
    return merged;
  }

  std::vector<std::shared_ptr<std::vector<E>>> taken;
  if (first) taken.push_back(std::move(*first));
  if (second) taken.push_back(std::move(*second));
  while (auto batch = channel.tryReceive()) taken.push_back(std::move(*batch));

  auto merged = std::make_shared<std::vector<E>>();
  std::size_t total = 0;
  for (const auto& batch : taken) total += batch->size();
  merged->reserve(total);
  for (const auto& batch : taken) {
    for (const auto& event : *batch) {
      if (!keep(event)) continue;
      merged->push_back(event);
      change(merged->back());
    }
  }
  return merged;
}

}  // namespace graph::nodes::detail
