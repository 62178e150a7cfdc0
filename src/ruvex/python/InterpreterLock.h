#pragma once

// Every place where talvo gives the interpreter lock up or takes it goes
// through this file, so that a program ends cleanly while other threads are
// inside talvo calls.
//
// Once a program ends, the interpreter stops the threads that are still
// running (daemon threads) when they next ask for the lock: older
// interpreters end such a thread with pthread_exit, which unwinds our frames
// and ends the process if it meets a destructor on the way; newer ones hang
// it. From the moment the program starts to end (its exit hooks run), a
// thread other than the ending one never asks for the lock again: it stays
// where it is, without the lock, holding none of ours, until the process is
// gone. Either interpreter then finds nothing of ours in its way.

namespace ruvex::python {

// Registers the module's exit hook. Call it while the module loads, with the
// lock held, after the module's own exit hooks: it has to run before them
// (exit hooks run in reverse order), so that the threads a node's end wakes
// stay where they are instead of going back to Python.
void installInterpreterExit();

// Whether the program has started to end (the exit hook has run).
bool programEnding() noexcept;

// For its life the calling thread does not hold the lock; at the end it takes
// it back, or, where the program ends meanwhile and this thread is not the
// one ending it, stays there until the process is gone. A thread that did
// not hold the lock is left as it is.
class InterpreterReleased {
 public:
  InterpreterReleased() noexcept;
  ~InterpreterReleased();
  InterpreterReleased(const InterpreterReleased&) = delete;
  InterpreterReleased& operator=(const InterpreterReleased&) = delete;

 private:
  void* state_;
};

// Takes the lock for its life from any thread, unless the program ends and
// this thread is not the one ending it: then it takes nothing, and says so.
class InterpreterHeld {
 public:
  InterpreterHeld() noexcept;
  ~InterpreterHeld();
  InterpreterHeld(const InterpreterHeld&) = delete;
  InterpreterHeld& operator=(const InterpreterHeld&) = delete;

  explicit operator bool() const noexcept { return held_; }

 private:
  bool held_ = false;
  int state_ = 0;
};

// The same pair as free functions, for the hooks of waits below the Python
// layer: release gives back null where the thread held nothing.
void* releaseInterpreter() noexcept;
void restoreInterpreter(void* state) noexcept;

}  // namespace ruvex::python
