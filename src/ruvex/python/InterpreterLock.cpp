#include "ruvex/python/InterpreterLock.h"

#include <Python.h>
#include <cxxabi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

namespace ruvex::python {

namespace {

constexpr const char* endCapsuleName = "talvo interpreter end";

// Read and changed with the lock held, or where no other thread can take it
// (the interpreter's last exit function).
std::vector<void (*)() noexcept>& registeredEnds() {
  static auto* const ends = new std::vector<void (*)() noexcept>;
  return *ends;
}

std::vector<void (*)() noexcept>::iterator findEnd(void (*end)() noexcept) {
  auto& ends = registeredEnds();
  return std::find(ends.begin(), ends.end(), end);
}

std::atomic<bool> endBegun{false};

bool interpreterFinalizing() noexcept {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

void runEnd(std::vector<void (*)() noexcept>::iterator registered) noexcept {
  auto* const end = *registered;
  registeredEnds().erase(registered);
  endBegun = true;
  end();
}

void runOrKeepEnd(PyObject* capsule);

// The end is kept by a thread state of its own that no thread ever runs on,
// in its dictionary. Nothing a program reaches holds it (no module, no
// builtin, no object that gc lists: the dictionary holds a capsule only), so
// no copy, pop or reference of the program's keeps it. The interpreter
// clears the thread states that are not the finalizing one's once every exit
// hook has run and it no longer lets another thread take the lock, before it
// clears sys.modules and tears down the objects that talvo's nodes may still
// reach (the modules' globals): the moment of the end. The keeper carries
// the ident of the thread that made it; with no frame, it shows in no list
// of frames (sys._current_frames), only in faulthandler's list of threads.
bool storeEnd(void (*end)() noexcept) {
  PyObject* capsule = PyCapsule_New(reinterpret_cast<void*>(end), endCapsuleName, nullptr);
  if (capsule == nullptr) return false;
  PyObject* kept = PyDict_New();
  const bool filled = kept != nullptr && PyDict_SetItemString(kept, endCapsuleName, capsule) == 0;
  Py_DECREF(capsule);
  PyThreadState* keeper = filled ? PyThreadState_New(PyInterpreterState_Get()) : nullptr;
  if (keeper == nullptr) {
    Py_XDECREF(kept);
    return false;
  }
  keeper->dict = kept;
  // Only once it is kept: a capsule freed before that was never the end's.
  return PyCapsule_SetDestructor(capsule, &runOrKeepEnd) == 0;
}

// Freed while the interpreter finalizes, the capsule runs the end. Freed at
// any other time, its thread state was deleted by the interpreter's fork
// handling, in a child that goes on with the interpreter: the child's own
// end is kept again.
void runOrKeepEnd(PyObject* capsule) {
  auto* end = reinterpret_cast<void (*)() noexcept>(PyCapsule_GetPointer(capsule, endCapsuleName));
  const auto registered = findEnd(end);
  if (registered == registeredEnds().end()) return;
  if (interpreterFinalizing()) {
    runEnd(registered);
    return;
  }
  // Freed in the middle of a call, whose error (if any) stays its own.
#if PY_VERSION_HEX >= 0x030C0000
  PyObject* raised = PyErr_GetRaisedException();
  if (!storeEnd(end)) PyErr_Clear();
  PyErr_SetRaisedException(raised);
#else
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (!storeEnd(end)) PyErr_Clear();
  PyErr_Restore(type, value, traceback);
#endif
}

// The last resort, for an interpreter whose end passed without freeing the
// capsule: an exit function of the interpreter's, which runs once it is gone.
// No Python call may be made there, and the ends make none once the
// interpreter no longer says it is initialized: what they stop takes no lock
// then, and lets its Python objects go without touching them.
bool lastResortRegistered = false;

void runEndsLeft() {
  lastResortRegistered = false;
  while (!registeredEnds().empty()) runEnd(registeredEnds().begin());
}

}  // namespace

void atInterpreterEnd(void (*end)() noexcept) {
  auto& ends = registeredEnds();
  if (findEnd(end) != ends.end()) return;
  ends.push_back(end);
  if (!storeEnd(end)) {
    PyErr_Clear();
    ends.pop_back();
    throw std::runtime_error("the interpreter's end could not be registered");
  }
  // Py_AtExit keeps a few functions only: where it has no room left, the
  // capsule is the one way.
  if (!lastResortRegistered) lastResortRegistered = Py_AtExit(&runEndsLeft) == 0;
}

bool interpreterEndBegun() noexcept { return endBegun; }

void refuseOnceTheProcessEnds() {
  if (interpreterEndBegun()) {
    throw std::runtime_error(
        "The process is ending: its nodes have ended, and no proxy reaches a remote store any more.");
  }
}

// As the interpreter's own blocking calls leave a daemon thread once it
// finalizes. The thread holds neither the lock nor a reference the
// finalizing thread waits for.
void stayOutOfFinalizingInterpreter() noexcept {
  for (;;) ::pause();
}

void* releaseInterpreter() noexcept {
  // A thread without the lock (one of ours that never took it, or any thread
  // once the interpreter finalizes) has nothing to give up.
  if (Py_IsInitialized() == 0 || PyGILState_Check() == 0) return nullptr;
  return PyEval_SaveThread();
}

void restoreInterpreter(void* state) noexcept {
  if (state == nullptr) return;
  try {
    PyEval_RestoreThread(static_cast<PyThreadState*>(state));
  } catch (abi::__forced_unwind&) {
    // Ended by the finalizing interpreter: nothing of this thread may run
    // again, neither our destructors nor the caller's.
    stayOutOfFinalizingInterpreter();
  }
}

InterpreterReleased::InterpreterReleased() noexcept : state_(releaseInterpreter()) {}

InterpreterReleased::~InterpreterReleased() { restoreInterpreter(state_); }

InterpreterHeld::InterpreterHeld() noexcept {
  if (Py_IsInitialized() == 0) return;
  try {
    state_ = PyGILState_Ensure();
  } catch (abi::__forced_unwind&) {
    stayOutOfFinalizingInterpreter();
  }
  held_ = true;
}

InterpreterHeld::~InterpreterHeld() {
  if (held_) PyGILState_Release(static_cast<PyGILState_STATE>(state_));
}

}  // namespace ruvex::python
