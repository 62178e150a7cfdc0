#pragma once

// The name under which a type is registered: the name a store reports for its
// elements, the key of the remote binding rules and the name of the Python
// classes. A type that declares no name of its own is registered under its
// compile-time name; a registration may specialise RegisterImplementation to
// name template instances.

#include <string>

#include "ruvex/TypeName.h"

namespace ruvex {

template <class T>
struct RegisterImplementation {
  static std::string registerName() { return std::string(typeName<T>()); }
};

template <class T>
std::string registeredName() {
  return RegisterImplementation<T>::registerName();
}

}  // namespace ruvex
