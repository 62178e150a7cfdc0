#pragma once

// Waits below the Python layer: a thread that blocks (a buffer sink's wait, a
// graph's runner join) must let the interpreter's other threads run, and a
// user's interrupt must end a wait that has no time limit. The runtime knows
// nothing of the interpreter; the embedding installs two hooks when it loads.
// Without hooks both operations do nothing.

#include <mutex>
#include <optional>

namespace vessa {

struct InterruptionHooks {
  // Gives up what the calling thread holds of the embedding (the interpreter
  // lock) and returns what restore needs to take it back; null when the
  // thread held nothing.
  void* (*release)() = nullptr;
  void (*restore)(void* state) = nullptr;
  // Runs the embedding's pending interrupt handlers and throws what they
  // raise. Called while the thread waits, that is between release and restore.
  void (*checkInterruption)() = nullptr;
};

void installInterruptionHooks(const InterruptionHooks& hooks);

// For the life of the object the calling thread holds nothing of the
// embedding.
class BlockingRegion {
 public:
  BlockingRegion();
  ~BlockingRegion();
  BlockingRegion(const BlockingRegion&) = delete;
  BlockingRegion& operator=(const BlockingRegion&) = delete;

 private:
  void* state_ = nullptr;
};

// Holds a lock that another thread may keep for a while (a graph's lock
// during a pass, a node's lock during its step). When the lock is taken, the
// calling thread waits for it and runs its critical section without holding
// anything of the embedding, and takes the embedding back only after
// releasing the lock, so that no thread ever holds the lock while it waits
// for the interpreter. A free lock is taken at once and changes nothing.
template <class Lockable>
class LockOutsideEmbedding {
 public:
  explicit LockOutsideEmbedding(Lockable& lockable) : held_(lockable, std::try_to_lock) {
    if (held_.owns_lock()) return;
    outside_.emplace();
    held_.lock();
  }
  LockOutsideEmbedding(const LockOutsideEmbedding&) = delete;
  LockOutsideEmbedding& operator=(const LockOutsideEmbedding&) = delete;

 private:
  // Declared first so that it ends last, after the lock is released.
  std::optional<BlockingRegion> outside_;
  std::unique_lock<Lockable> held_;
};

// Throws the embedding's error when the user asked to stop (an interrupt from
// the keyboard); must be called inside a BlockingRegion.
void checkInterruption();

}  // namespace vessa
