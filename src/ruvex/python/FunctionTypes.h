#pragma once

// Module functions whose parameter and result classes are bound with them: a
// function bound before the local type keys of its classes run (free-function
// keys sort first) already finds them. Classes held inside a list or a pair
// are left to their own keys.

#include <string>
#include <type_traits>

#include "ruvex/Meta.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"

namespace ruvex::python::Local {

template <class T>
void addTypeIfClass(pybind11::module_& root) {
  using V = std::remove_cvref_t<T>;
  if constexpr (detail::IsVariant<V>::value || (traits::Reflected<V> && std::is_class_v<V>)) {
    addType<V>(root);
  }
}

template <class R, class... Args>
void addFunctionWithTypes(pybind11::module_& root, R (*function)(Args...), const std::string& name) {
  addTypeIfClass<R>(root);
  (addTypeIfClass<Args>(root), ...);
  addFunction(root, function, name);
}

}  // namespace ruvex::python::Local

// RUVEX_BIND_FREE_FUNCTION_NAMED, binding the function's classes first.
#define RUVEX_BIND_FREE_FUNCTION_WITH_TYPES(name, ...)                                                   \
  RUVEX_PYTHON_REGISTRATION(::ruvex::python::freeFunctionLiteralKey(name), [](pybind11::module_& root) { \
    ::ruvex::python::Local::addFunctionWithTypes(root, __VA_ARGS__, name);                               \
  })
