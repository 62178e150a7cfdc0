#include "ruvex/python/InterpreterLock.h"

#include <pybind11/pybind11.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ruvex::python {

namespace {

struct ProgramEnd {
  std::mutex mutex;
  std::condition_variable settled;
  bool ending = false;
  std::thread::id endingThread;
  // Threads that were let in before the program began to end and wait for
  // the lock: the interpreter must not finalize, and so end them, before
  // they have it.
  int entering = 0;
};

// Never destroyed: threads that stay out outlive the static objects.
ProgramEnd& programEnd() {
  static auto* const state = new ProgramEnd;
  return *state;
}

// Whether the calling thread may ask for the lock; if so it is counted until
// it has it.
bool enter() noexcept {
  auto& end = programEnd();
  std::lock_guard lock(end.mutex);
  if (end.ending && std::this_thread::get_id() != end.endingThread) return false;
  ++end.entering;
  return true;
}

void entered() noexcept {
  auto& end = programEnd();
  {
    std::lock_guard lock(end.mutex);
    --end.entering;
  }
  end.settled.notify_all();
}

// As the interpreter's own blocking calls leave a daemon thread at the end.
[[noreturn]] void stayOut() noexcept {
  for (;;) ::pause();
}

// An exit hook: runs on the thread that ends the program, with the lock held,
// before the interpreter finalizes.
void onProgramEnd() {
  auto& end = programEnd();
  {
    std::lock_guard lock(end.mutex);
    end.ending = true;
    end.endingThread = std::this_thread::get_id();
    if (end.entering == 0) return;
  }
  // The threads already let in take the lock now, while the interpreter still
  // lets them, and go back to Python; the bound keeps a thread that never
  // gets it from holding up the end.
  PyThreadState* state = PyEval_SaveThread();
  {
    std::unique_lock lock(end.mutex);
    end.settled.wait_for(lock, std::chrono::seconds(2), [&] { return end.entering == 0; });
  }
  PyEval_RestoreThread(state);
}

}  // namespace

void installInterpreterExit() {
  pybind11::module_::import("atexit").attr("register")(pybind11::cpp_function(&onProgramEnd));
}

bool programEnding() noexcept {
  auto& end = programEnd();
  std::lock_guard lock(end.mutex);
  return end.ending;
}

void* releaseInterpreter() noexcept {
  if (Py_IsInitialized() == 0 || PyGILState_Check() == 0) return nullptr;
  return PyEval_SaveThread();
}

void restoreInterpreter(void* state) noexcept {
  if (state == nullptr) return;
  if (!enter()) stayOut();
  PyEval_RestoreThread(static_cast<PyThreadState*>(state));
  entered();
}

InterpreterReleased::InterpreterReleased() noexcept : state_(releaseInterpreter()) {}

InterpreterReleased::~InterpreterReleased() { restoreInterpreter(state_); }

InterpreterHeld::InterpreterHeld() noexcept {
  if (Py_IsInitialized() == 0 || !enter()) return;
  state_ = PyGILState_Ensure();
  entered();
  held_ = true;
}

InterpreterHeld::~InterpreterHeld() {
  if (held_) PyGILState_Release(static_cast<PyGILState_STATE>(state_));
}

}  // namespace ruvex::python
