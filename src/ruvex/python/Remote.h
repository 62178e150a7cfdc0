#pragma once

// Remote proxy classes generated from reflection declarations. Start-up only
// registers a binding rule per type; the proxy class of a type is created when
// the first element of that type is bound from a remote store, in that store's
// submodule. Proxies keep only a weak link to the interpreter's node: once the
// node is replaced or gone they raise instead of using its channel.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>

#include "ruvex/ElementDescription.h"
#include "ruvex/Names.h"
#include "ruvex/RegisteredName.h"
#include "ruvex/RuvexNode.h"
#include "ruvex/remote/Class.h"

namespace ruvex::python {

namespace py = pybind11;

// What a proxy needs of the node that made it.
struct NodeLink {
  MessageChannel* channel = nullptr;
  std::weak_ptr<ClientNode> node;

  // Keeps the node alive for one operation, or raises when it is gone.
  std::shared_ptr<ClientNode> lock() const {
    auto alive = node.lock();
    if (!alive) {
      throw std::runtime_error(
          "The local node that made this proxy no longer exists! Open the remote store again after "
          "setup_local_node(...).");
    }
    return alive;
  }

  // Runs one remote operation without the interpreter lock, the node kept
  // alive meanwhile (and let go before the lock is taken back).
  template <class Operation>
  decltype(auto) run(Operation&& operation) const {
    py::gil_scoped_release release;
    const auto alive = lock();
    return operation();
  }
};

template <class T>
struct Proxy {
  remote::Class<T> object;
  NodeLink link;
};

// The handle of a plain value held by a remote object (reached through a
// method that returns it by reference), read and written as a whole.
template <class T>
struct Property {
  remote::Member member;
  NodeLink link;

  T get() const {
    return link.run([&] { return member.get<T>(); });
  }
  void set(const T& value) const {
    link.run([&] { member.set<T>(value); });
  }
};

template <class T>
std::string remoteClassName() {
  return "__Remote__" + registeredName<T>() + "__";
}

template <class T>
std::string remotePropertyName() {
  return "__Remote__Property__" + snakeCase(std::string(typeName<T>())) + "__";
}

namespace Remote {

using Rule = std::function<void(py::module_, const NodeLink&, ElementDescription)>;

std::unordered_map<std::string, Rule>& rules();

// Binds one element of a remote store as an attribute of its submodule.
void executeBindingRule(py::module_ module, const NodeLink& link, const ElementDescription& description);

template <class T>
void bindRemoteClass(py::module_& module);

namespace detail {

template <class T, class Class, class Member>
void defineProperty(Class& cls, const Member& member) {
  using Value = typename Member::value_type;
  const std::string name = member.name;
  cls.def_property(
      snakeCase(name).c_str(),
      [name](const Proxy<T>& self) {
        return self.link.run([&] { return self.object.members.at(name).template get<Value>(); });
      },
      [name](const Proxy<T>& self, const Value& value) {
        self.link.run([&] { self.object.members.at(name).template set<Value>(value); });
      },
      member.doc);
}

template <class T, class Class, class Method>
void defineMethod(py::module_& module, Class& cls, const Method& method) {
  using R = typename Method::return_type;
  using Held = std::remove_cvref_t<R>;
  const std::string name = method.name;
  [&]<class... Args>(FunctionParams<Args...>) {
    if constexpr (traits::is_held_resource_v<R> && traits::Reflected<Held>) {
      // A held object: its proxy is built on a child element; nothing is sent.
      bindRemoteClass<Held>(module);
      cls.def(snakeCase(name).c_str(), [name](const Proxy<T>& self, std::remove_cvref_t<Args>... args) {
        const auto& entry = self.object.memberFunctions.at(name);
        entry.template rtcheck<R, FunctionParams<Args...>>();
        return Proxy<Held>{remote::Class<Held>(entry, entry.id(), std::tuple<std::remove_cvref_t<Args>...>(args...)),
                           self.link};
      });
    } else if constexpr (traits::is_held_resource_v<R>) {
      bindRemoteClass<Held>(module);
      cls.def(snakeCase(name).c_str(), [name](const Proxy<T>& self, std::remove_cvref_t<Args>... args) {
        const auto& entry = self.object.memberFunctions.at(name);
        return Property<Held>{entry.template invoke<R, Args...>(args...), self.link};
      });
    } else {
      cls.def(snakeCase(name).c_str(), [name](const Proxy<T>& self, std::remove_cvref_t<Args>... args) -> R {
        return self.link.run(
            [&]() -> R { return self.object.memberFunctions.at(name).template invoke<R, Args...>(args...); });
      });
    }
  }(typename Method::params{});
}

}  // namespace detail

template <class T>
void bindRemoteClass(py::module_& module) {
  if constexpr (traits::Reflected<T>) {
    if (py::detail::get_type_info(typeid(Proxy<T>)) != nullptr) return;
    py::class_<Proxy<T>> cls(module, remoteClassName<T>().c_str(), py::dynamic_attr());
    if constexpr (traits::HasMembers<T>) {
      forEach(MetaHolder<T>::members, [&](const auto& member) { detail::defineProperty<T>(cls, member); });
    }
    if constexpr (traits::HasMethods<T>) {
      forEach(MetaFunctionHolder<T>::memberFuncs, [&](const auto& method) { detail::defineMethod<T>(module, cls, method); });
    }
    cls.def("get_store_reference", [](const Proxy<T>& self) { return self.object.getReference(); });
    cls.attr("__ruvex_proxy_object__") = true;
  } else {
    if (py::detail::get_type_info(typeid(Property<T>)) != nullptr) return;
    py::class_<Property<T>>(module, remotePropertyName<T>().c_str(), py::dynamic_attr())
        .def("get", &Property<T>::get)
        .def("set", &Property<T>::set);
  }
}

template <class T>
void addType() {
  const std::string name = registeredName<T>();
  if (name.empty()) throw std::runtime_error("Type = " + std::string(typeName<T>()) + " registered with empty name!");
  rules().try_emplace(name, [](py::module_ module, const NodeLink& link, ElementDescription description) {
    bindRemoteClass<T>(module);
    if constexpr (traits::Reflected<T>) {
      module.attr(description.name.c_str()) =
          py::cast(Proxy<T>{remote::Class<T>(*link.channel, description.reference), link});
    }
  });
}

}  // namespace Remote
}  // namespace ruvex::python
