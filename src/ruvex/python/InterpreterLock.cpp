#include "ruvex/python/InterpreterLock.h"

#include <Python.h>
#include <cxxabi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace ruvex::python {

namespace {

constexpr const char* endCapsuleName = "talvo interpreter end";
// The end is kept in the builtins' dictionary, which no program lists as it
// lists sys.modules: a program that edits or clears sys.modules never meets
// it.
constexpr const char* endKey = "__talvo_interpreter_end_";

struct RegisteredEnd {
  void (*end)() noexcept;
  PyObject* builtins;  // a reference of our own: a dropped end goes back there
};

// Read and changed with the lock held only.
std::vector<RegisteredEnd>& registeredEnds() {
  static auto* const ends = new std::vector<RegisteredEnd>;
  return *ends;
}

std::vector<RegisteredEnd>::iterator findEnd(void (*end)() noexcept) {
  auto& ends = registeredEnds();
  return std::find_if(ends.begin(), ends.end(),
                      [end](const RegisteredEnd& entry) { return entry.end == end; });
}

std::atomic<bool> endBegun{false};

bool interpreterFinalizing() noexcept {
#if PY_VERSION_HEX >= 0x030D0000
  return Py_IsFinalizing() != 0;
#else
  return _Py_IsFinalizing() != 0;
#endif
}

void runOrKeepEnd(PyObject* capsule);

// Stores a fresh capsule of `end` under a key that no other entry holds.
bool storeEnd(const RegisteredEnd& registered) {
  PyObject* capsule = PyCapsule_New(reinterpret_cast<void*>(registered.end), endCapsuleName, &runOrKeepEnd);
  if (capsule == nullptr) return false;
  std::string key;
  for (int n = 0; key.empty() || PyDict_GetItemString(registered.builtins, key.c_str()) != nullptr; ++n) {
    key = endKey + std::to_string(n) + "__";
  }
  const bool stored = PyDict_SetItemString(registered.builtins, key.c_str(), capsule) == 0;
  Py_DECREF(capsule);
  return stored;
}

// The interpreter clears the builtins' dictionary once every exit hook has
// run and it no longer lets other threads take the lock, and before it tears
// down the objects that talvo's nodes may still reach (the modules' globals):
// the one moment after the exit hooks that every interpreter version gives
// an extension. Freed at any other time, the capsule was dropped by the
// program, and the end has not come: it is stored again.
void runOrKeepEnd(PyObject* capsule) {
  auto* end = reinterpret_cast<void (*)() noexcept>(PyCapsule_GetPointer(capsule, endCapsuleName));
  const auto registered = findEnd(end);
  if (registered == registeredEnds().end()) return;
  const RegisteredEnd entry = *registered;
  if (interpreterFinalizing()) {
    registeredEnds().erase(registered);
    Py_DECREF(entry.builtins);
    endBegun = true;
    end();
    return;
  }
  // Dropped in the middle of a statement, whose error (if any) stays its own.
#if PY_VERSION_HEX >= 0x030C0000
  PyObject* raised = PyErr_GetRaisedException();
  if (!storeEnd(entry)) PyErr_Clear();
  PyErr_SetRaisedException(raised);
#else
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (!storeEnd(entry)) PyErr_Clear();
  PyErr_Restore(type, value, traceback);
#endif
}

}  // namespace

void atInterpreterEnd(void (*end)() noexcept) {
  auto& ends = registeredEnds();
  if (findEnd(end) != ends.end()) return;
  // Called with no frame or from an import, whose innermost frame is the
  // import system's: these builtins are the interpreter's own.
  PyObject* builtins = PyEval_GetBuiltins();
  if (builtins == nullptr) throw std::runtime_error("the interpreter's end could not be registered");
  Py_INCREF(builtins);
  ends.push_back({end, builtins});
  if (!storeEnd(ends.back())) {
    PyErr_Clear();
    Py_DECREF(builtins);
    ends.pop_back();
    throw std::runtime_error("the interpreter's end could not be registered");
  }
}

bool interpreterEndBegun() noexcept { return endBegun; }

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
