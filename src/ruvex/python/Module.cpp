// Entry of the `talvo` extension module.

#include <pybind11/pybind11.h>

#include <cstdio>
#include <string>

namespace py = pybind11;

namespace {

// "3.11.7 (main, ...)" -> "3.11"
std::string majorMinor(const char* version) {
  std::string text(version);
  const auto firstDot = text.find('.');
  if (firstDot == std::string::npos) return text;
  auto end = text.find_first_not_of("0123456789", firstDot + 1);
  return text.substr(0, end);
}

}  // namespace

extern "C" PYBIND11_EXPORT PyObject* PyInit_talvo() {
  const std::string compiled = majorMinor(PY_VERSION);
  const std::string running = majorMinor(Py_GetVersion());
  if (compiled != running) {
    PyErr_Format(PyExc_ImportError,
                 "Python version mismatch: module was compiled for Python %s, but the interpreter version is "
                 "incompatible: %s.",
                 compiled.c_str(), running.c_str());
    return nullptr;
  }
  try {
    static PyModuleDef definition{};
    auto module = py::module_::create_extension_module("talvo", nullptr, &definition);
    py::print("finished bindings");
    return module.release().ptr();
  } catch (py::error_already_set& error) {
    error.restore();
    return nullptr;
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_ImportError, error.what());
    return nullptr;
  }
}
