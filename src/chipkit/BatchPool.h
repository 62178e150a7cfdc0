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

  // Batches kept for reuse; when all are held, take() makes a new one, kept
  // while there is room.
  static constexpr std::size_t MaxKept = 64;

  // An empty batch that no one else holds: of those, the one handed out
  // last, whose memory is the likeliest still in this core's cache (a
  // consumer that takes batches in order let go of it last). Batches are kept
  // in the order they went out, so that a consumer behind by a few batches
  // costs a look at each of those it still holds.
  Batch take() {
    for (std::size_t i = kept.size(); i-- > 0;) {
      if (kept[i].use_count() == 1) {
        // Taking a share is an acquiring update of the count that the last
        // holder's release wrote: whatever that holder did with the batch
        // happens before it is cleared here.
        Batch taken = kept[i];
        std::rotate(kept.begin() + static_cast<std::ptrdiff_t>(i),
                    kept.begin() + static_cast<std::ptrdiff_t>(i) + 1, kept.end());
        taken->clear();
        return taken;
      }
    }
    Batch fresh = std::make_shared<std::vector<Event>>();
    if (kept.size() < MaxKept) kept.push_back(fresh);
    return fresh;
  }

 private:
  std::vector<Batch> kept;
};

}  // namespace chipkit
