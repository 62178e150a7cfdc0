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

namespace {

// From 3.13 on, a subinterpreter's import of a module that holds no module
// of its own (single-phase) runs the entry in the main interpreter first, on
// a thread state that the import makes for that call, and only then in the
// importing interpreter. That thread state is the one sign of such a call:
// its origin is a cross-interpreter call's. The field is in the public
// headers, its values in the interpreter's own (_PyThreadState_WHENCE_EXEC).
bool callOfAnotherInterpreter() {
#if PY_VERSION_HEX >= 0x030D0000
  constexpr int crossInterpreterCall = 5;
  return PyThreadState_Get()->_whence == crossInterpreterCall;
#else
  return false;
#endif
}

// The refusal's create step, which runs in the importing interpreter: the
// exception is that interpreter's own. An exception raised in the call on
// the main interpreter's behalf would be handed across to an isolated
// interpreter, whose memory is not the main one's, and 3.13 then crashes.
PyObject* refuseInTheImportingInterpreter(PyObject* /*spec*/, PyModuleDef* definition) {
  PyErr_SetString(PyExc_ImportError, definition->m_doc);
  return nullptr;
}

PyModuleDef_Slot refusalSlots[] = {
#if PY_VERSION_HEX >= 0x030C0000
    // Any interpreter, an isolated one too, reaches the create step.
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
#endif
    {Py_mod_create, reinterpret_cast<void*>(&refuseInTheImportingInterpreter)},
    {0, nullptr},
};

}  // namespace

// The refusal's text stands where a module's documentation would: no module
// is ever made of this definition.
MainInterpreterOnly::MainInterpreterOnly(const char* name, const char* refusal)
    : definition_{PyModuleDef_HEAD_INIT, name, refusal, 0, nullptr, refusalSlots, nullptr, nullptr, nullptr} {
}

bool MainInterpreterOnly::refuses() {
  return PyInterpreterState_Get() != PyInterpreterState_Main() || callOfAnotherInterpreter();
}

PyObject* MainInterpreterOnly::refusal() {
  if (PyInterpreterState_Get() != PyInterpreterState_Main()) {
    PyErr_SetString(PyExc_ImportError, definition_.m_doc);
    return nullptr;
  }
  // A definition with a create step: the import goes back to the importing
  // interpreter and makes the module there, which the step refuses.
  return PyModuleDef_Init(&definition_);
}

}  // namespace ruvex::python
