#include "ruvex/python/InterpreterLock.h"

#include <Python.h>
#include <cxxabi.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace ruvex::python {

namespace {

constexpr const char* endCapsuleName = "talvo interpreter end";

// The interpreter drops what sys.modules holds once every exit hook has run
// and it no longer lets other threads take the lock, and before it tears
// down the objects that talvo's nodes may still reach: the one moment after
// the exit hooks that every interpreter version gives an extension.
void runEnd(PyObject* capsule) {
  auto* end = reinterpret_cast<void (*)() noexcept>(PyCapsule_GetPointer(capsule, endCapsuleName));
  if (end != nullptr) end();
}

}  // namespace

void atInterpreterEnd(void (*end)() noexcept) {
  static int registered = 0;
  PyObject* capsule = PyCapsule_New(reinterpret_cast<void*>(end), endCapsuleName, &runEnd);
  if (capsule == nullptr) throw std::runtime_error("the interpreter's end could not be registered");
  const std::string key = "_talvo_interpreter_end_" + std::to_string(registered++);
  const int stored = PyDict_SetItemString(PyImport_GetModuleDict(), key.c_str(), capsule);
  Py_DECREF(capsule);
  if (stored != 0) {
    PyErr_Clear();
    throw std::runtime_error("the interpreter's end could not be registered");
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
