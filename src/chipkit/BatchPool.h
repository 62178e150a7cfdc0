#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace chipkit {

// Shared batches of events that come back for reuse once every holder has let
// go of them. A device thread that hands one batch per read to a graph node
// would otherwise allocate, and a consumer on another thread free, a batch
// and its control block every read; here both stay warm and thread-local
// allocator locks stay out of the stream. A batch still held anywhere, for
// however long, is never touched. Used by one thread at a time.
template <class Event>
class BatchPool {
 public:
  using Batch = std::shared_ptr<std::vector<Event>>;

  // Batches kept for reuse; when those looked at are all held, take() makes
  // a new one, kept while there is room.
  static constexpr std::size_t MaxKept = 64;
  // Batches go out in order and usually come back in order: the oldest out
  // is the likeliest free, and when it and the few after it are all held, a
  // consumer is behind and the rest are held too.
  static constexpr std::size_t LookAhead = 4;

  // An empty batch that no one else holds.
  Batch take() {
    const std::size_t looks = std::min(kept.size(), LookAhead);
    for (std::size_t tried = 0; tried < looks; ++tried) {
      Batch& candidate = kept[next];
      next = (next + 1) % kept.size();
      if (candidate.use_count() == 1) {
        // Taking a share is an acquiring update of the count that the last
        // holder's release wrote: whatever that holder did with the batch
        // happens before it is cleared here.
        Batch taken = candidate;
        taken->clear();
        return taken;
      }
    }
    Batch fresh = std::make_shared<std::vector<Event>>();
    // Back to the oldest looked at; a kept new batch goes just before it, as
    // the newest out.
    const std::size_t oldest = kept.empty() ? 0 : (next + kept.size() - looks) % kept.size();
    if (kept.size() < MaxKept) {
      kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(oldest), fresh);
      next = (oldest + 1) % kept.size();
    } else {
      next = oldest;
    }
    return fresh;
  }

 private:
  std::vector<Batch> kept;
  std::size_t next = 0;
};

}  // namespace chipkit
