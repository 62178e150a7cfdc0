#pragma once

// Remote proxy classes generated from reflection declarations. Start-up only
// registers a binding rule per type; the proxy class of a type is created when
// the first element of that type is bound from a remote store, in that store's
// submodule. Proxies keep only a weak link to the interpreter's node: once the
// node is replaced or gone they raise instead of using its channel.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "ruvex/ElementDescription.h"
#include "ruvex/Names.h"
#include "ruvex/RegisteredName.h"
#include "ruvex/RuvexNode.h"
#include "ruvex/python/InterpreterLock.h"
#include "ruvex/python/PropertyTable.h"
#include "ruvex/python/PythonNames.h"
#include "ruvex/python/ValueKind.h"
#include "ruvex/remote/Class.h"

namespace ruvex::python {

namespace py = pybind11;

// What a proxy needs of the node that made it.
struct NodeLink {
  MessageChannel* channel = nullptr;
  std::weak_ptr<ClientNode> node;

  // Keeps the node alive for one operation, or raises when it is gone. A
  // node inherited by a forked child is gone as well: its dispatcher thread
  // is the parent's, so nothing sent on its channel would ever be answered.
  std::shared_ptr<ClientNode> lock() const {
    refuseOnceTheProcessEnds();
    auto alive = node.lock();
    if (!alive || alive->inheritedByFork()) {
      throw std::runtime_error(
          "The local node that made this proxy no longer exists! Open the remote store again under a new "
          "name, or under its old name once delattr(talvo, name) has removed the old submodule.");
    }
    return alive;
  }

  // Runs one remote operation without the interpreter lock, the node kept
  // alive meanwhile (and let go before the lock is taken back).
  template <class Operation>
  decltype(auto) run(Operation&& operation) const {
    InterpreterReleased released;
    const auto alive = lock();
    return operation();
  }
};

// A proxy of a remote element. Proxy<T> only gives each type its own Python
// class; everything a proxy does goes through the handles of its base.
struct ProxyBase {
  remote::ClassBase object;
  NodeLink link;
};

template <class T>
struct Proxy : ProxyBase {};

template <class T>
Proxy<T> makeProxy(remote::Class<T>&& object, const NodeLink& link) {
  return Proxy<T>{{std::move(object), link}};
}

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

// A property of a proxy class: read and written through the member handle of
// its name, converted by code shared per value type.
struct RemoteProperty {
  const char* name;
  const char* doc;
  py::object (*get)(const ProxyBase& proxy, const remote::Member& member);
  void (*set)(const ProxyBase& proxy, const remote::Member& member, py::handle value);
};

struct RemoteTable {
  const std::type_info* type;  // of Proxy<T>
  ProxyBase& (*base)(void* proxy);
  std::span<const RemoteProperty> members;

  const ProxyBase& proxyOf(py::handle self) const { return base(instancePointer(self, *type)); }
};

template <class Value>
struct RemoteKind {
  static py::object get(const ProxyBase& proxy, const remote::Member& member) {
    Value value = proxy.link.run([&] { return member.get<Value>(); });
    return py::cast(std::move(value));
  }
  static void set(const ProxyBase& proxy, const remote::Member& member, py::handle value) {
    Value converted{};
    if (!ValueKind<Value>::tryCast(value, converted)) throw ValueKind<Value>::castError(value);
    proxy.link.run([&] { member.set<Value>(converted); });
  }
};

#define RUVEX_EXTERN_REMOTE_KIND(...) extern template struct RemoteKind<__VA_ARGS__>;
RUVEX_VALUE_KINDS(RUVEX_EXTERN_REMOTE_KIND)
#undef RUVEX_EXTERN_REMOTE_KIND

template <class T>
ProxyBase& baseOf(void* proxy) {
  return *static_cast<Proxy<T>*>(proxy);
}

template <class T>
inline constexpr auto remoteProperties = [] {
  if constexpr (traits::HasMembers<T>) {
    return std::apply(
        [](const auto&... member) {
          return std::array<RemoteProperty, sizeof...(member)>{RemoteProperty{
              member.name, member.doc,
              &RemoteKind<typename std::remove_cvref_t<decltype(member)>::value_type>::get,
              &RemoteKind<typename std::remove_cvref_t<decltype(member)>::value_type>::set}...};
        },
        MetaHolder<T>::members);
  } else {
    return std::array<RemoteProperty, 0>{};
  }
}();

template <class T>
inline constexpr RemoteTable remoteTable{&typeid(Proxy<T>), &baseOf<T>, remoteProperties<T>};

// Properties, "get_store_reference" and the proxy marker of a proxy class.
void defineRemoteClass(py::handle cls, const RemoteTable& table);

// Methods are made per signature: what Python calls depends only on the
// result and parameter types and finds the method's handle by its name.
template <class R, class... Args>
struct RemoteMethodKind {
  using Held = std::remove_cvref_t<R>;

  // Parameters named as in the local class, positional only.
  static void define(py::handle cls, const char* pythonName, const char* name, const RemoteTable& table,
                     const char* const* names) {
    const RemoteTable* owner = &table;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      addMethod(
          cls, pythonName,
          py::cpp_function(
              [name, owner](py::handle self, std::remove_cvref_t<Args>... args) {
                return call(owner->proxyOf(self), name, args...);
              },
              py::name(pythonName), py::is_method(cls), py::sibling(py::getattr(cls, pythonName, py::none())),
              py::arg(names[I])..., py::pos_only()));
    }
    (std::index_sequence_for<Args...>{});
  }

  static auto call(const ProxyBase& self, const char* name, std::remove_cvref_t<Args>&... args) {
    if constexpr (traits::is_held_resource_v<R> && traits::Reflected<Held>) {
      // A held object: its proxy is built on a child element; nothing is sent.
      const auto& entry = self.object.memberFunctions.at(name);
      entry.template rtcheck<R, FunctionParams<Args...>>();
      return makeProxy(
          remote::Class<Held>(entry, entry.id(), std::tuple<std::remove_cvref_t<Args>...>(args...)),
          self.link);
    } else if constexpr (traits::is_held_resource_v<R>) {
      const auto& entry = self.object.memberFunctions.at(name);
      return Property<Held>{entry.template invoke<R, Args...>(args...), self.link};
    } else {
      return self.link.run(
          [&]() -> R { return self.object.memberFunctions.at(name).template invoke<R, Args...>(args...); });
    }
  }
};

template <class Method>
void defineMethod(py::module_& module, py::handle cls, const Method& method, const RemoteTable& table) {
  using R = typename Method::return_type;
  if constexpr (traits::is_held_resource_v<R>) bindRemoteClass<std::remove_cvref_t<R>>(module);
  [&]<class... Args>(FunctionParams<Args...>) {
    const std::string pythonName = snakeCase(method.name);
    RemoteMethodKind<R, Args...>::define(cls, pythonName.c_str(), method.name, table,
                                         parameterNames(method, pythonName));
  }(typename Method::params{});
}

}  // namespace detail

template <class T>
void bindRemoteClass(py::module_& module) {
  if constexpr (traits::Reflected<T>) {
    if (py::detail::get_type_info(typeid(Proxy<T>)) != nullptr) return;
    py::class_<Proxy<T>> cls(module, remoteClassName<T>().c_str(), py::dynamic_attr());
    const auto& table = detail::remoteTable<T>;
    if constexpr (traits::HasMethods<T>) {
      forEach(MetaFunctionHolder<T>::memberFuncs,
              [&](const auto& method) { detail::defineMethod(module, cls, method, table); });
    }
    detail::defineRemoteClass(cls, table);
  } else {
    if (py::detail::get_type_info(typeid(Property<T>)) != nullptr) return;
    py::class_<Property<T>>(module, remotePropertyName<T>().c_str(), py::dynamic_attr())
        .def("get", &Property<T>::get)
        .def("set", &Property<T>::set, py::arg("value"), py::pos_only());
  }
}

template <class T>
void addType() {
  const std::string name = registeredName<T>();
  if (name.empty())
    throw std::runtime_error("Type = " + std::string(typeName<T>()) + " registered with empty name!");
  rules().try_emplace(name, [](py::module_ module, const NodeLink& link, ElementDescription description) {
    bindRemoteClass<T>(module);
    if constexpr (traits::Reflected<T>) {
      module.attr(description.name.c_str()) =
          py::cast(makeProxy(remote::Class<T>(*link.channel, description.reference), link));
    }
  });
}

}  // namespace Remote
}  // namespace ruvex::python
