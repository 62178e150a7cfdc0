#pragma once

// Local Python classes generated from reflection declarations: constructors,
// one property per member, one method per reflected method, JSON state and
// filling a member of reflected type from a dict. Nothing is written per type
// beyond its reflection declaration.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "enumnames/EnumNames.h"
#include "ruvex/Meta.h"
#include "ruvex/Names.h"
#include "ruvex/RegisteredName.h"
#include "ruvex/json/JsonState.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/InterpreterLock.h"
#include "ruvex/python/PositionalViews.h"
#include "ruvex/python/PropertyTable.h"
#include "ruvex/python/PythonNames.h"
#include "ruvex/python/ValueKind.h"
#include "vessa/ProcessBound.h"

namespace ruvex {
template <class Receiver, class Sender>
class RuvexNode;
}  // namespace ruvex

namespace ruvex::python::Local {

namespace py = pybind11;

template <class T>
void addType(py::module_& root);

namespace detail {

// A text parameter takes a str only: None would reach the method as a null
// pointer, so it is refused with the other arguments of the wrong type.
template <class Arg>
inline constexpr bool takesText = std::is_same_v<std::remove_cvref_t<Arg>, const char*>;

// Methods are made per signature, not per method: the function that Python
// calls depends only on the result and parameter types, and reaches the
// method through a plain function pointer.
template <class R, class... Args>
struct MethodKind {
  using Thunk = R (*)(void* self, const void* record, std::remove_cvref_t<Args>&... args);

  // Every parameter is named in the signature (help()) and stays positional
  // only: a keyword call is refused as it was before the names existed.
  static void define(py::handle cls, const char* name, const char* doc, const std::type_info& owner,
                     Thunk thunk, const void* record, const char* const* names) {
    constexpr auto policy = std::is_lvalue_reference_v<R> ? py::return_value_policy::reference_internal
                                                          : py::return_value_policy::copy;
    const std::type_info* type = &owner;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      addMethod(cls, name,
                py::cpp_function(
                    [thunk, record, type](py::handle self, std::remove_cvref_t<Args>... args) -> R {
                      return thunk(instancePointer(self, *type), record, args...);
                    },
                    py::name(name), py::is_method(cls), py::sibling(py::getattr(cls, name, py::none())),
                    policy, doc, py::arg(names[I]).none(!takesText<Args>)..., py::pos_only()));
    }
    (std::index_sequence_for<Args...>{});
  }
};

// Brings the views by position up to date as it goes out of scope.
struct RelocateViewsAfter {
  RelocateViewsAfter() = default;
  RelocateViewsAfter(const RelocateViewsAfter&) = delete;
  RelocateViewsAfter& operator=(const RelocateViewsAfter&) = delete;
  ~RelocateViewsAfter() { relocateAllViews(); }
};

template <class T, class Method, class R, class... Args>
R callMethod(void* self, const void* record, std::remove_cvref_t<Args>&... args) {
  const auto& method = *static_cast<const Method*>(record);
  if constexpr (std::is_base_of_v<vessa::ProcessBound, T>) {
    // A node, graph or graph node that a forked child inherited needs threads
    // that only the parent has: a call would wait for them without end.
    static_cast<const T*>(self)->refuseIfInherited(registeredName<T>());
  }
  if constexpr (movesViewedElements<T>) {
    // The method may have resized a list or a map that views refer to.
    RelocateViewsAfter relocate;
    return method.invoke(*static_cast<T*>(self), typename Method::arguments(std::move(args)...));
  } else {
    return method.invoke(*static_cast<T*>(self), typename Method::arguments(std::move(args)...));
  }
}

template <class T, class Method>
void defineMethod(py::handle cls, const Method& method) {
  using R = typename Method::return_type;
  [&]<class... Args>(FunctionParams<Args...>) {
    const std::string name = snakeCase(method.name);
    MethodKind<R, Args...>::define(cls, name.c_str(), method.doc, typeid(T),
                                   &callMethod<T, Method, R, Args...>, &method, parameterNames(method, name));
  }(typename Method::params{});
}

// Constructors likewise: one `__init__` per parameter list, reaching the
// class's constructor through a function pointer. Parameters are named and
// positional only, as a method's are; a default constructor has none.
template <class... Args>
struct ConstructorKind {
  using Make = void* (*)(Args&... args);

  static void define(py::handle cls, Make make, const char* const* names) {
    auto defineWith = [&](auto... parameters) {
      addMethod(cls, "__init__",
                py::cpp_function([make](py::detail::value_and_holder& holder,
                                        Args... args) { holder.value_ptr() = make(args...); },
                                 py::name("__init__"), py::is_method(cls),
                                 py::sibling(py::getattr(cls, "__init__", py::none())),
                                 py::detail::is_new_style_constructor(), parameters...));
    };
    if constexpr (sizeof...(Args) == 0) {
      defineWith();
    } else {
      [&]<std::size_t... I>(std::index_sequence<I...>) { defineWith(py::arg(names[I])..., py::pos_only()); }
      (std::index_sequence_for<Args...>{});
    }
  }
};

// Whether T is a node (derived from a RuvexNode).
template <class Receiver, class Sender>
std::true_type derivesFromNode(const RuvexNode<Receiver, Sender>*);
std::false_type derivesFromNode(const void*);
template <class T>
inline constexpr bool isNode = decltype(derivesFromNode(static_cast<const T*>(nullptr)))::value;

template <class T, class... Args>
void* construct(Args&... args) {
  if constexpr (isNode<T>) {
    // The end ends every node and stops every thread of talvo once: nothing
    // would stop the threads of a node made after it. Such a node is refused
    // before it binds or starts anything, as the interpreter's node is.
    refuseOnceTheProcessEnds();
  }
  if constexpr (std::is_constructible_v<T, Args&&...>) {
    return new T(std::move(args)...);
  } else {
    return new T{std::move(args)...};
  }
}

template <class T, class... Args>
void defineConstructor(py::handle cls, const Constructor<Args...>& constructor) {
  ConstructorKind<Args...>::define(cls, &construct<T, Args...>, constructorParameterNames(constructor));
}

// The JSON state: read and written through the member table for records of
// the member-wise form, by cereal for types with a form of their own.
template <class T>
std::string saveState(const void* object) {
  if constexpr (traits::MemberwiseForm<T>) {
    return recordToJson(object, propertyEntries<T>);
  } else {
    return saveStateToJSON(*static_cast<const T*>(object));
  }
}
template <class T>
void loadState(void* object, const std::string& text) {
  if constexpr (traits::MemberwiseForm<T>) {
    T loaded = *static_cast<const T*>(object);  // all or nothing
    recordFromJson(&loaded, text, propertyEntries<T>);
    *static_cast<T*>(object) = std::move(loaded);
  } else {
    loadStateFromJSON(*static_cast<T*>(object), text);
  }
  if constexpr (movesViewedElements<T>) relocateAllViews();
}

template <class T>
auto basesOf() {
  if constexpr (requires { typename MetaHolder<T>::bases; }) {
    return typename MetaHolder<T>::bases{};
  } else {
    return BaseClasses<>{};
  }
}

template <class T, class... Bases>
py::class_<T, Bases...> makeClass(py::module_& module, const std::string& name, BaseClasses<Bases...>) {
  return py::class_<T, Bases...>(module, name.c_str(), py::dynamic_attr());
}

template <class E>
void bindEnum(py::module_& root) {
  auto [module, name] = bindingDetails(std::string(typeName<E>()), root);
  py::enum_<E> enumeration(module, name.c_str());
  for (const auto& entry : enumnames::entries<E>())
    enumeration.value(std::string(entry.name).c_str(), entry.value);
}

template <class T>
void bindClass(py::module_& root) {
  auto [module, name] = bindingDetails(registeredName<T>(), root);
  py::object cls = makeClass<T>(module, name, basesOf<T>());
  // Signatures of constructors and methods name the classes of their
  // parameters and results, which need not be bound yet.
  Binder::deferUntilClassesBound([cls] {
    if constexpr (requires { MetaHolder<T>::constructors; }) {
      forEach(MetaHolder<T>::constructors,
              [&](const auto& constructor) { defineConstructor<T>(cls, constructor); });
    }
    if constexpr (traits::HasMethods<T>) {
      forEach(MetaFunctionHolder<T>::memberFuncs, [&](const auto& method) { defineMethod<T>(cls, method); });
    }
  });
  if constexpr (traits::HasMembers<T>) {
    for (const auto& member : propertyEntries<T>) {
      if (member.bindType != nullptr) member.bindType(root);
    }
    defineProperties(cls, classTable<T>());
    // A record without members has no state to save or load.
    if constexpr (traits::memberCount<T>() > 0) {
      defineJsonMethods(cls, typeid(T), &saveState<T>, &loadState<T>);
    }
  }
}

template <class... Bases>
void addBases(py::module_& root, BaseClasses<Bases...>) {
  (addType<Bases>(root), ...);
}

template <class T>
struct IsVariant : std::false_type {};
template <class... Alternatives>
struct IsVariant<std::variant<Alternatives...>> : std::true_type {};

// A variant of reflected records crosses into Python as the object of the
// alternative it holds; its own class offers only a constructor.
template <class... Alternatives>
void bindVariant(py::module_& root, std::variant<Alternatives...>*) {
  (addType<Alternatives>(root), ...);
  using Variant = std::variant<Alternatives...>;
  if (py::detail::get_type_info(typeid(Variant)) != nullptr) return;
  auto [module, name] = bindingDetails(registeredName<Variant>(), root);
  py::class_<Variant>(module, name.c_str()).def(py::init<>());
}

}  // namespace detail

template <class T>
void addType(py::module_& root) {
  if constexpr (detail::IsVariant<T>::value) {
    validateTypeName<T>();
    detail::bindVariant(root, static_cast<T*>(nullptr));
    return;
  }
  if (py::detail::get_type_info(typeid(T)) != nullptr) return;
  validateTypeName<T>();
  if constexpr (std::is_enum_v<T>) {
    detail::bindEnum<T>(root);
  } else {
    detail::addBases(root, detail::basesOf<T>());
    detail::bindClass<T>(root);
  }
}

// Binds a free function under the snake-case form of its last name component,
// its parameters named (positional only) as given, else generically.
template <class R, class... Args, std::size_t N = sizeof...(Args)>
void addFunction(py::module_& root, R (*function)(Args...), const std::string& name,
                 ParameterNames<N> names = {}) {
  static_assert(N == sizeof...(Args), "one name per parameter");
  auto [target, last] = bindingDetails(name, root);
  py::module_ module = target;
  const std::string pythonName = snakeCase(last);
  const char* const* shown = genericParameterNames(pythonName, N);
  if constexpr (N > 0) {
    if (names.names[0] != nullptr) shown = names.names.data();
  }
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    module.def(pythonName.c_str(), function, py::return_value_policy::copy, py::arg(shown[I])...,
               py::pos_only());
  }
  (std::index_sequence_for<Args...>{});
}

}  // namespace ruvex::python::Local
