#pragma once

// Work that has to be done before the process goes, once its nodes have
// ended: a board's queued packets still have to reach it. A program that
// destroys its objects does that work in their destructors; an embedding
// whose objects may never be destroyed (an interpreter that keeps them to
// the end) runs finishProcess at its end instead.
//
// The same objects run threads, and nothing would stop a thread whose owner
// is never destroyed: it would run on into exit(), and use what exit()
// destroys (the static objects of every library, the logging library's
// among them). So every object that starts a thread enlists it, and
// finishProcess, once its work is done, stops every thread still enlisted,
// whoever owns it, and lets none start after.

#include <atomic>

namespace vessa {

// Adds `work` to what finishProcess runs, once however often it is added.
void atProcessEnd(void (*work)() noexcept);

// Runs the work added so far, in the order it was added, then stops every
// enlisted thread. First it sets the end's event of talvo's standard error
// (StandardError.h): no line waits for room from then on. In a forked child each piece of work skips what the
// parent made, and only the child's own threads are stopped.
void finishProcess() noexcept;

// The order in which the end stops the threads, first to last: the nodes',
// so that no served call reaches a board meanwhile; the graphs that carry
// the boards' events; the boards' own threads (chip models, plot loops,
// camera readers); the data streams those feed and drain (reader/writers,
// acquisitions); and the USB event handling that the streams' transfers
// need. Within a rank, the thread enlisted last is stopped first.
enum class ThreadRank { node, graph, board, stream, usb };

class ThreadEnlistment;

// Enlists the thread (or threads) of `owner`, which `stop(owner)` ends and
// joins, until the enlistment it returns discharges it. `stop` must do
// nothing when nothing runs, and may be called from any thread while the
// owner lives. Enlisting an owner again changes nothing: its place and its
// stop stay those of the first enlistment. Returns an empty enlistment,
// enlisting nothing, once the end has stopped the threads: the owner then
// stops what it started itself.
[[nodiscard]] ThreadEnlistment enlistThread(void* owner, ThreadRank rank, void (*stop)(void* owner) noexcept);

// An owner's place on the list: its destruction takes the owner off, so that
// no owner can go and leave the end a stop to call on it. The owner keeps it
// as a member, and discharges it (or lets it go) before anything its stop
// uses goes: declared last, or discharged first in the destructor. Moving an
// enlistment of the same owner into it (a thread started again) keeps the
// owner on the list; one of another owner discharges the owner it held.
class ThreadEnlistment {
 public:
  ThreadEnlistment() noexcept = default;
  ThreadEnlistment(ThreadEnlistment&& other) noexcept : owner(other.owner.exchange(nullptr)) {}
  ThreadEnlistment& operator=(ThreadEnlistment&& other) noexcept;
  ~ThreadEnlistment() { discharge(); }

  // Whether the owner was enlisted: false once the end has come.
  explicit operator bool() const noexcept { return owner.load() != nullptr; }

  // Takes the owner off the list: the end no longer stops its thread. The
  // enlistment stays the owner's, so that a later discharge (its
  // destruction's) waits as this one does: where the end is inside the
  // owner's stop at that moment, it waits until the stop returns, so the
  // caller must hold nothing that the stop takes. On the end's own thread
  // (within the stop) it only takes the owner off. Any thread may call it,
  // beside the owner's stop.
  void discharge() noexcept;

 private:
  friend ThreadEnlistment enlistThread(void*, ThreadRank, void (*)(void*) noexcept);
  explicit ThreadEnlistment(void* owner) noexcept : owner(owner) {}

  // Atomic: the end's stop discharges while a start of the owner's may
  // move a new enlistment of it in.
  std::atomic<void*> owner{nullptr};
};

}  // namespace vessa
