#pragma once

// The module's start-up checks of the interpreter it is loaded into.

#include <Python.h>

#include <string>

namespace ruvex::python {

// "3.11.7 (main, ...)" -> "3.11"
std::string majorMinor(const std::string& version);

// Whether the running interpreter (its full version text) has the major and
// minor version the module was compiled for ("3.11"). When not, ImportError
// is set with the mismatch message; the caller holds the interpreter lock.
bool checkInterpreterVersion(const std::string& compiled, const std::string& running);

// A module that the process's main interpreter alone imports: its entry
// asks refuses() first, before anything else, and returns refusal() when
// another interpreter imports it. Neither asks anything of the binding layer.
// One object per module, kept for the process's life.
class MainInterpreterOnly {
 public:
  // `name` is the module's, `refusal` the ImportError's text.
  MainInterpreterOnly(const char* name, const char* refusal);

  // Whether the import that runs the entry is another interpreter's.
  static bool refuses();

  // What the entry returns for such an import, which then fails with
  // ImportError in the importing interpreter.
  PyObject* refusal();

 private:
  PyModuleDef definition_;
};

}  // namespace ruvex::python
