#pragma once

// The remote binding rule of a variant stored as an element of its own. A
// variant has no reflected members or methods, so its proxy class offers only
// what every proxy has ("get_store_reference" and the proxy marker): the
// element can be addressed but not read through it. Registered with
// RUVEX_BIND_REMOTE_VARIANT(T) under the same key as RUVEX_BIND_REMOTE_TYPE.

#include <pybind11/pybind11.h>

#include <string>
#include <variant>

#include "ruvex/RegisteredName.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Remote.h"

namespace ruvex::python::Remote {

template <class V>
void bindRemoteVariantClass(py::module_& module) {
  if (py::detail::get_type_info(typeid(Proxy<V>)) != nullptr) return;
  py::class_<Proxy<V>> cls(module, remoteClassName<V>().c_str(), py::dynamic_attr());
  detail::defineRemoteClass(cls, detail::remoteTable<V>);
}

template <class V>
void addVariantType() {
  rules().try_emplace(registeredName<V>(),
                      [](py::module_ module, const NodeLink& link, ElementDescription description) {
                        bindRemoteVariantClass<V>(module);
                        module.attr(description.name.c_str()) =
                            py::cast(makeProxy(remote::Class<V>(*link.channel, description.reference), link));
                      });
}

}  // namespace ruvex::python::Remote

// Registers the remote binding rule of a variant type.
#define RUVEX_BIND_REMOTE_VARIANT(...)                                                       \
  RUVEX_PYTHON_REGISTRATION("ruvex_bind_remote_type_" #__VA_ARGS__, [](pybind11::module_&) { \
    ::ruvex::python::Remote::addVariantType<__VA_ARGS__>();                                  \
  })
