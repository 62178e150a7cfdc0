// Entry of the `talvogui` extension module: the viewer's runVisualizer.

#include <pybind11/pybind11.h>

#include <string>

#include "gui/Visualizer.h"
#include "ruvex/python/DefaultLogging.h"
#include "ruvex/python/InterpreterLock.h"
#include "ruvex/python/VersionCheck.h"

namespace py = pybind11;

namespace {

// The loop runs without the interpreter lock: the process's other Python
// threads go on while the viewer draws.
int runVisualizerReleased(const std::string& pushEndpoint, const std::string& subscribeEndpoint) {
  ruvex::python::InterpreterReleased released;
  return visualizer::runVisualizer(pushEndpoint, subscribeEndpoint);
}

// The viewer is bound to the process's main interpreter alone, as talvo is,
// and another interpreter's import is refused before the entry does
// anything else (talvo's entry says why).
ruvex::python::MainInterpreterOnly mainInterpreterOnly{
    "talvogui",
    "talvogui can be imported in the main interpreter of a process only: its viewer is bound to that "
    "interpreter, and a subinterpreter cannot share it."};

// A size of 0 makes the interpreter call the entry for every import, a
// subinterpreter's after the main one's too (with -1, the binding layer's
// own definition, it would copy the first import's names into the
// subinterpreter's module without asking the entry). The main interpreter's
// import again, once the program has taken the module out of sys.modules,
// gets the module of its first import.
PyModuleDef definition{
    PyModuleDef_HEAD_INIT, "talvogui", nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_talvogui() {
  if (!ruvex::python::checkInterpreterVersion(ruvex::python::majorMinor(PY_VERSION), Py_GetVersion())) {
    return nullptr;
  }
  if (ruvex::python::MainInterpreterOnly::refuses()) return mainInterpreterOnly.refusal();
  if (PyObject* first = PyState_FindModule(&definition)) {  // borrowed
    Py_INCREF(first);
    return first;
  }
  try {
    ruvex::python::logFailuresToStandardError();
    auto module = py::reinterpret_steal<py::module_>(PyModule_Create(&definition));
    if (!module) throw py::error_already_set();
    module.def("runVisualizer", &runVisualizerReleased,
               py::arg("push_endpoint") = visualizer::defaultPushEndpoint,
               py::arg("subscribe_endpoint") = visualizer::defaultSubscribeEndpoint);
    return module.release().ptr();
  } catch (py::error_already_set& error) {
    PyErr_SetString(PyExc_ImportError, error.what());
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_ImportError, error.what());
  }
  return nullptr;
}
