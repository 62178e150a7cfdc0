#pragma once

// A Python thread of the interpreter that runs posted tasks with the
// interpreter lock held, in the order they were posted. Any thread may post,
// without the lock; the queue has no bound, so nothing posted is lost before
// the thread stops. The thread waits for work without the lock: whatever the
// other Python threads do (run bytecode, sit in a join, sleep), a posted task
// runs as soon as the lock is free, and the thread that posts never waits for
// the lock itself.

#include <pybind11/pybind11.h>

#include <functional>
#include <memory>
#include <string>

namespace ruvex::python {

class InterpreterThread {
 public:
  using Task = std::function<void()>;
  // Posts a task; after the thread has stopped, posted tasks are dropped.
  using Poster = std::function<void(Task)>;

  // Starts the thread; the caller holds the interpreter lock.
  explicit InterpreterThread(const std::string& name);
  ~InterpreterThread();
  InterpreterThread(const InterpreterThread&) = delete;
  InterpreterThread& operator=(const InterpreterThread&) = delete;

  // A handle that may outlive this object.
  Poster poster() const;

  // Runs, on the calling thread, every task posted so far that the thread has
  // not taken yet. The caller holds the interpreter lock; tasks are only ever
  // taken with the lock held, so they run in order whoever runs them.
  void runPending();

  // Drops what is still queued and waits for the thread to end, without
  // holding the interpreter lock meanwhile. Idempotent.
  void stop() noexcept;

  struct Queue;

 private:
  std::shared_ptr<Queue> queue_;
  pybind11::object thread_;
};

}  // namespace ruvex::python
