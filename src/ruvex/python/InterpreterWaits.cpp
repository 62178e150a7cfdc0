#include "ruvex/python/InterpreterWaits.h"

#include <pybind11/pybind11.h>

#include <atomic>

#include "ruvex/python/InterpreterLock.h"
#include "ruvex/python/PythonNode.h"
#include "vessa/Interruption.h"

namespace ruvex::python {

namespace {

// The interpreter's main thread, the only one that runs signal handlers;
// learnt once, with the lock taken, from the threading module.
std::atomic<unsigned long> mainThread{0};

unsigned long learnMainThread() {
  const auto ident =
      pybind11::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  mainThread.store(ident);
  return ident;
}

// Pending signal handlers run on the main thread; a KeyboardInterrupt they
// raise leaves the wait as the binding library's error. Other threads would
// take the lock every few milliseconds for nothing, so they skip the check.
void checkInterpreterSignals() {
  if (Py_IsInitialized() == 0) return;
  const unsigned long known = mainThread.load();
  if (known != 0 && PyThread_get_thread_ident() != known) return;
  InterpreterHeld interpreter;
  if (!interpreter) return;
  if (known == 0 && PyThread_get_thread_ident() != learnMainThread()) return;
  checkSignals();
}

}  // namespace

void installInterpreterWaits() {
  vessa::installInterruptionHooks({&releaseInterpreter, &restoreInterpreter, &checkInterpreterSignals});
}

}  // namespace ruvex::python
