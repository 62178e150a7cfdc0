#include "ruvex/python/VersionCheck.h"

#include <Python.h>

namespace ruvex::python {

std::string majorMinor(const std::string& version) {
  const auto firstDot = version.find('.');
  if (firstDot == std::string::npos) return version;
  return version.substr(0, version.find_first_not_of("0123456789", firstDot + 1));
}

bool checkInterpreterVersion(const std::string& compiled, const std::string& running) {
  if (majorMinor(running) == compiled) return true;
  PyErr_Format(PyExc_ImportError,
               "Python version mismatch: module was compiled for Python %s, but the interpreter version is "
               "incompatible: %s.",
               compiled.c_str(), running.c_str());
  return false;
}

}  // namespace ruvex::python
