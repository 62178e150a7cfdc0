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

namespace vessa {

// Adds `work` to what finishProcess runs, once however often it is added.
void atProcessEnd(void (*work)() noexcept);

// Runs the work added so far, in the order it was added, then stops every
// enlisted thread. In a forked child each piece of work skips what the
// parent made, and only the child's own threads are stopped.
void finishProcess() noexcept;

// The order in which the end stops the threads, first to last: the nodes',
// so that no served call reaches a board meanwhile; the graphs that carry
// the boards' events; the boards' own threads (chip models, plot loops,
// camera readers); the data streams those feed and drain (reader/writers,
// acquisitions); and the USB event handling that the streams' transfers
// need. Within a rank, the thread enlisted last is stopped first.
enum class ThreadRank { node, graph, board, stream, usb };

// Enlists the thread (or threads) of `owner`, which `stop(owner)` ends and
// joins, until `owner` discharges it. `stop` must do nothing when nothing
// runs, and may be called from any thread while the owner lives. Enlisting
// an owner again changes nothing. Returns false, enlisting nothing, once the
// end has stopped the threads: the owner then stops what it started itself.
bool enlistThread(void* owner, ThreadRank rank, void (*stop)(void* owner) noexcept);

// Takes `owner` off the list: the end no longer stops its thread. Called at
// least before the owner goes; where the end is inside `stop(owner)` at that
// moment, waits until it returns, so the caller must hold nothing that
// `stop` takes. On the end's own thread (within `stop`) it only takes the
// owner off.
void dischargeThread(void* owner) noexcept;

}  // namespace vessa
