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

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_talvogui() {
  if (!ruvex::python::checkInterpreterVersion(ruvex::python::majorMinor(PY_VERSION), Py_GetVersion())) {
    return nullptr;
  }
  static PyModuleDef definition{};
  try {
    ruvex::python::logFailuresToStandardError();
    auto module = py::module_::create_extension_module("talvogui", nullptr, &definition);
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
