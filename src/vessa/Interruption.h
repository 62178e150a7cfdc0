#pragma once

// Waits below the Python layer: a thread that blocks (a buffer sink's wait, a
// graph's runner join) must let the interpreter's other threads run, and a
// user's interrupt must end a wait that has no time limit. The runtime knows
// nothing of the interpreter; the embedding installs two hooks when it loads.
// Without hooks both operations do nothing.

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

// Throws the embedding's error when the user asked to stop (an interrupt from
// the keyboard); must be called inside a BlockingRegion.
void checkInterruption();

}  // namespace vessa
