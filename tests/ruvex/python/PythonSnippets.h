#pragma once

// Runs Python code in the embedded interpreter and returns what it printed. A
// failing assert in the code raises, which fails the calling test.

#include <pybind11/embed.h>

#include <string>

namespace testsupport {

inline std::string indented(const std::string& code) {
  std::string result = "    ";
  for (char c : code) {
    result += c;
    if (c == '\n') result += "    ";
  }
  return result + "\n";
}

// `prelude` runs first (imports and names for the code), with printing going
// to a buffer for the whole run.
inline std::string runPython(const std::string& prelude, const std::string& code) {
  namespace py = pybind11;
  py::dict scope;
  py::exec("import io, sys, gc\nprinted = io.StringIO()\n" + prelude, scope);
  py::exec("_stdout, sys.stdout = sys.stdout, printed\ntry:\n" + indented(code) +
               "finally:\n    sys.stdout = _stdout\n",
           scope);
  return scope["printed"].attr("getvalue")().cast<std::string>();
}

}  // namespace testsupport
