#pragma once

// Where a registered name lands in the module: every namespace component but
// the last is a submodule, created on demand; the last is the class or
// function name.

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "ruvex/Meta.h"
#include "ruvex/Names.h"
#include "ruvex/RegisteredName.h"
#include "ruvex/TypeName.h"

namespace ruvex::python {

// The submodule (a new reference) and the last component of a registered name.
std::pair<pybind11::module_, std::string> bindingDetails(const std::string& registeredName,
                                                         pybind11::module_ root);

// Finds or creates the submodule `name` of `parent`, registered in
// sys.modules under its dotted name so that it can be imported.
pybind11::module_ submodule(pybind11::module_ parent, const std::string& name, const char* doc = nullptr);

// The names shown for the parameters of a method that declares none: "other"
// for the comparison methods, else arg0, arg1, ... as Python's own default.
const char* const* genericParameterNames(const std::string& pythonName, std::size_t count);

// The parameter names of a reflected method in its Python signature: those it
// declares, else the generic ones.
template <class Method>
const char* const* parameterNames(const Method& method, const std::string& pythonName) {
  if constexpr (std::is_same_v<std::remove_cvref_t<decltype(method.extra)>, std::nullptr_t>) {
    return genericParameterNames(pythonName, Method::traits::arity);
  } else {
    return method.extra.names.data();
  }
}

// The parameter names of a reflected constructor in its Python signature:
// those it declares, else the generic ones.
template <class... Args>
const char* const* constructorParameterNames(const Constructor<Args...>& constructor) {
  if constexpr (sizeof...(Args) > 0) {
    if (constructor.parameterNames.names[0] != nullptr) return constructor.parameterNames.names.data();
  }
  return genericParameterNames("__init__", sizeof...(Args));
}

template <class T>
void validateTypeName() {
  if (registeredName<T>().empty()) {
    throw std::invalid_argument("The type T = " + std::string(typeName<T>()) +
                                " is registered with an empty name!" +
                                " Ensure that the correct ruvex bindings are included in the module source." +
                                " Verify the class registration and recompile the module!");
  }
}

}  // namespace ruvex::python
