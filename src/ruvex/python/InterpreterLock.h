#pragma once

// Every place where talvo gives the interpreter lock up or takes it goes
// through this file, so that a program ends cleanly while other threads are
// inside talvo calls.
//
// A program's end has two stages. While its exit hooks run, every thread
// goes on as before: a daemon thread's talvo call returns to Python, whatever
// the order in which the hooks were registered, so that a hook may stop and
// join a thread that waits in one. Once the interpreter finalizes, a thread
// other than the finalizing one that asks for the lock is ended by older
// interpreters with pthread_exit, a forced unwind that would end the process
// where it met one of our noexcept frames, and hung by newer ones. Here such
// a thread stays where it asked for the lock, without it, until the process
// is gone: what the newer interpreters do, on every interpreter.

namespace ruvex::python {

// Runs `end` once, when the interpreter finalizes: after every exit hook, on
// the finalizing thread, with the lock held and no other thread able to take
// it, before sys.modules is cleared, whatever the program keeps, copies or
// edits of builtins, sys.modules or talvo's objects. A forked child that goes
// on with the interpreter runs it at its own end. Call it while the module
// loads, with the lock held; registering the same `end` again changes
// nothing. `end` must not import, and must make no Python call once
// Py_IsInitialized() is false: should the interpreter's end pass without it,
// it runs after the interpreter has gone.
void atInterpreterEnd(void (*end)() noexcept);

// Whether an end registered above has begun: from then on the process is
// ending, and nothing that talvo ended comes back.
bool interpreterEndBegun() noexcept;

// Raises once that end has begun: nothing can be opened again then, so the
// error says only that the process is ending. Every proxy call, every node
// function and every node's constructor asks it before anything else.
void refuseOnceTheProcessEnds();

// For its life the calling thread does not hold the lock; at the end it takes
// it back, or, once the interpreter finalizes, stays there until the process
// is gone. A thread that did not hold the lock is left as it is.
class InterpreterReleased {
 public:
  InterpreterReleased() noexcept;
  ~InterpreterReleased();
  InterpreterReleased(const InterpreterReleased&) = delete;
  InterpreterReleased& operator=(const InterpreterReleased&) = delete;

 private:
  void* state_;
};

// Takes the lock for its life from any thread. Once the interpreter has
// finalized it takes nothing, and says so; a thread that asks for it while
// the interpreter finalizes stays there.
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

// Where a Python call made with the lock held may give it up and ask for it
// again (a join), the finalizing interpreter ends the thread inside it; the
// caller catches that end (abi::__forced_unwind) and calls this instead of
// unwinding its frames: the thread stays there until the process is gone.
[[noreturn]] void stayOutOfFinalizingInterpreter() noexcept;

}  // namespace ruvex::python
