#include "ruvex/python/InterpreterWaits.h"

#include <pybind11/pybind11.h>

#include "ruvex/python/PythonNode.h"
#include "vessa/Interruption.h"

namespace ruvex::python {

namespace {

// Only a thread that holds the lock gives it up; others wait as they are.
void* releaseInterpreter() {
  if (Py_IsInitialized() == 0 || PyGILState_Check() == 0) return nullptr;
  return PyEval_SaveThread();
}

void restoreInterpreter(void* state) { PyEval_RestoreThread(static_cast<PyThreadState*>(state)); }

// Pending signal handlers run on the main thread; a KeyboardInterrupt they
// raise leaves the wait as the binding library's error.
void checkInterpreterSignals() {
  pybind11::gil_scoped_acquire interpreter;
  checkSignals();
}

}  // namespace

void installInterpreterWaits() {
  vessa::installInterruptionHooks({&releaseInterpreter, &restoreInterpreter, &checkInterpreterSignals});
}

}  // namespace ruvex::python
