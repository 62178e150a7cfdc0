/*
 * Places registered names in the tree of Python modules and supplies names for undeclared
 * parameters. bindingDetails walks from the root and calls submodule for each component that is
 * not there yet.
 */
#include "ruvex/python/PythonNames.h"

#include <iterator>
#include <stdexcept>

namespace py = pybind11;

namespace ruvex::python {

py::module_ submodule(py::module_ parent, const std::string& name, const char* doc) {
  const std::string fullName = parent.attr("__name__").cast<std::string>() + "." + name;
  // Returns the module already in sys.modules under this name, contents included, or a new empty
  // one. The reference is borrowed, so the next step takes its own.
  PyObject* created = PyImport_AddModule(fullName.c_str());  // borrowed
  if (created == nullptr) throw py::error_already_set();
  auto module = py::reinterpret_borrow<py::module_>(created);
  if (doc != nullptr) module.attr("__doc__") = py::str(doc);
  // The import call leaves the parent untouched; without this, attribute access and the hasattr
  // test in bindingDetails would miss the module.
  parent.attr(name.c_str()) = module;
  return module;
}

// The arrays are static, so the pointer stays valid. Callers must read only `count` names, as no
// null marks the end.
const char* const* genericParameterNames(const std::string& pythonName, std::size_t count) {
  static constexpr const char* other[] = {"other"};
  static constexpr const char* positions[] = {"arg0",  "arg1",  "arg2",  "arg3", "arg4",  "arg5",
                                              "arg6",  "arg7",  "arg8",  "arg9", "arg10", "arg11",
                                              "arg12", "arg13", "arg14", "arg15"};
  if (count == 1 && (pythonName == "__eq__" || pythonName == "__ne__" || pythonName == "__lt__" ||
                     pythonName == "__le__" || pythonName == "__gt__" || pythonName == "__ge__")) {
    return other;
  }
  // Sixteen parameters still pass; seventeen would read beyond the array.
  if (count > std::size(positions)) {
    throw std::invalid_argument("The method " + pythonName + " has more parameters than can go unnamed");
  }
  return positions;
}

std::pair<py::module_, std::string> bindingDetails(const std::string& registeredName, py::module_ root) {
  auto components = splitNamespaceString(registeredName);
  if (components.empty())
    throw std::invalid_argument("Cannot bind the empty name \"" + registeredName + "\"!");
  py::module_ current = root;
  // Stops before the last component: a, b, C visits a and b and returns C, while a lone C stays in
  // the root.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const std::string& component = components[i];
    if (py::hasattr(current, component.c_str())) {
      py::object existing = current.attr(component.c_str());
      if (!py::isinstance<py::module_>(existing)) {
        throw std::runtime_error("An invalid namespace has been bound at compile time!");
      }
      current = py::reinterpret_borrow<py::module_>(existing);
    } else {
      current = submodule(current, component);
    }
  }
  return {current, components.back()};
}

}  // namespace ruvex::python
