#pragma once

// Work that has to be done before the process goes, once its nodes have
// ended: a board's queued packets still have to reach it. A program that
// destroys its objects does that work in their destructors; an embedding
// whose objects may never be destroyed (an interpreter that keeps them to
// the end) runs finishProcess at its end instead.

namespace vessa {

// Adds `work` to what finishProcess runs, once however often it is added.
void atProcessEnd(void (*work)() noexcept);

// Runs the work added so far, in the order it was added. In a forked child
// each piece of work skips what the parent made.
void finishProcess() noexcept;

}  // namespace vessa
