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
#include "ruvex/python/PythonNames.h"

namespace ruvex::python::Local {

namespace py = pybind11;

template <class T>
void addType(py::module_& root);

namespace detail {

template <class T>
concept BoundClass = std::is_class_v<T> && traits::Reflected<T>;

template <class T>
std::string integerBounds() {
  if constexpr (std::is_integral_v<T>) {
    return ", integer bounds [" + std::to_string(+std::numeric_limits<T>::min()) + "," +
           std::to_string(+std::numeric_limits<T>::max()) + "]";
  } else {
    return "";
  }
}

// "<class 'int'> could not be casted to expected type (unsigned char), integer bounds [0,255]"
template <class T>
py::type_error castError(const py::handle& value) {
  return py::type_error(py::str(py::type::of(value)).cast<std::string>() +
                        " could not be casted to expected type (" + registeredName<T>() + ")" + integerBounds<T>());
}

template <class T>
bool tryCast(const py::handle& value, T& out) {
  py::detail::make_caster<T> caster;
  if (!caster.load(value, true)) return false;
  out = py::detail::cast_op<T&&>(std::move(caster));
  return true;
}

template <class T>
void memberValueFromDictionary(T& object, const py::dict& dictionary);

// One member of a dictionary reading: convert the item to the member's type,
// or read it as a sub-dictionary when the member is a reflected record.
template <class T, class Member>
void readDictionaryItem(T& object, const Member& member, const py::handle& item) {
  using Value = typename Member::value_type;
  Value converted{};
  if (tryCast(item, converted)) {
    member.set(object, std::move(converted));
    return;
  }
  py::dict nested = py::dict(py::reinterpret_borrow<py::object>(item));  // raises for what no dict takes
  if constexpr (traits::HasMembers<Value>) {
    memberValueFromDictionary(member.ref(object), nested);
  } else {
    throw castError<Value>(item);
  }
}

template <class T>
void printFailureLine(const char* memberName) {
  try {
    py::print("Failed reading dictionary member '", memberName, "'", "Value could not be casted to the expected type",
              "(", registeredName<T>(), ")", " nor to a sub-dictionary.");
  } catch (...) {
    // The line is a courtesy; the failure itself is on its way to the caller.
  }
}

// Fills the object from a dict keyed by the members' snake-case names; all or
// nothing at each level of nesting.
template <class T>
void memberValueFromDictionary(T& object, const py::dict& dictionary) {
  std::vector<std::function<void()>> rollback;
  try {
    forEach(MetaHolder<T>::members, [&](const auto& member) {
      using Value = typename std::remove_cvref_t<decltype(member)>::value_type;
      const std::string key = snakeCase(member.name);
      if (!dictionary.contains(key)) return;
      try {
        rollback.push_back([&object, &member, old = member.ref(object)]() mutable { member.set(object, std::move(old)); });
        readDictionaryItem(object, member, dictionary[py::str(key)]);
      } catch (...) {
        printFailureLine<Value>(member.name);
        throw;
      }
    });
  } catch (...) {
    for (auto& restore : rollback) restore();
    throw;
  }
}

// A member whose address is stable for the owner's life is handed out as a
// view into the owner (the owner is kept alive meanwhile). Containers are
// copied: their elements move when the container changes.
template <class Value>
constexpr bool viewable = BoundClass<Value> || std::is_enum_v<Value>;

template <class T, class Class, class Member>
void defineProperty(py::module_& root, Class& cls, const Member& member) {
  using Value = typename Member::value_type;
  if constexpr (viewable<Value>) addType<Value>(root);
  const std::string name = snakeCase(member.name);
  py::cpp_function getter;
  if constexpr (Member::hasConverters) {
    getter = py::cpp_function([&member](const T& self) { return member.getter(self); });
  } else if constexpr (viewable<Value>) {
    getter = py::cpp_function([&member](T& self) -> Value& { return member.ref(self); },
                              py::return_value_policy::reference_internal);
  } else {
    getter = py::cpp_function([&member](const T& self) { return member.ref(self); });
  }
  py::cpp_function setter([&member](T& self, const py::handle& value) {
    if constexpr (Member::hasConverters) {
      typename Member::setter_type converted{};
      if (tryCast(value, converted)) {
        member.setter(self, converted);
        return;
      }
    } else {
      Value converted{};
      if (tryCast(value, converted)) {
        member.set(self, std::move(converted));
        return;
      }
    }
    if constexpr (traits::HasMembers<Value>) {
      if (py::isinstance<py::dict>(value)) {
        memberValueFromDictionary(member.ref(self), py::reinterpret_borrow<py::dict>(value));
        return;
      }
    }
    throw castError<Value>(value);
  });
  cls.def_property(name.c_str(), getter, setter, member.doc);
}

template <class T, class Class, class Method>
void defineMethod(Class& cls, const Method& method) {
  using R = typename Method::return_type;
  constexpr auto policy = std::is_lvalue_reference_v<R> ? py::return_value_policy::reference_internal
                                                        : py::return_value_policy::copy;
  [&]<class... Args>(FunctionParams<Args...>) {
    cls.def(
        snakeCase(method.name).c_str(),
        [&method](T& self, std::remove_cvref_t<Args>... args) -> R {
          return method.invoke(self, typename Method::arguments(std::move(args)...));
        },
        policy, method.doc);
  }(typename Method::params{});
}

template <class Class, class... Args>
void defineConstructor(Class& cls, Constructor<Args...>) {
  cls.def(py::init<Args...>());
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
  for (const auto& entry : enumnames::entries<E>()) enumeration.value(std::string(entry.name).c_str(), entry.value);
}

template <class T>
void bindClass(py::module_& root) {
  auto [module, name] = bindingDetails(registeredName<T>(), root);
  auto cls = makeClass<T>(module, name, basesOf<T>());
  if constexpr (requires { MetaHolder<T>::constructors; }) {
    forEach(MetaHolder<T>::constructors, [&](auto constructor) { defineConstructor(cls, constructor); });
  }
  if constexpr (traits::HasMembers<T>) {
    forEach(MetaHolder<T>::members, [&](const auto& member) {
      if constexpr (std::remove_cvref_t<decltype(member)>::access == property::PythonAccessSpecifier::readWrite) {
        defineProperty<T>(root, cls, member);
      }
    });
  }
  if constexpr (traits::HasMethods<T>) {
    forEach(MetaFunctionHolder<T>::memberFuncs, [&](const auto& method) { defineMethod<T>(cls, method); });
  }
  if constexpr (traits::HasMembers<T>) {
    cls.def("to_json", [](const T& self) { return saveStateToJSON(self); });
    cls.def("from_json", [](T& self, const std::string& text) { loadStateFromJSON(self, text); });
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

// Binds a free function under the snake-case form of its last name component.
template <class R, class... Args>
void addFunction(py::module_& root, R (*function)(Args...), const std::string& name) {
  auto [module, last] = bindingDetails(name, root);
  module.def(snakeCase(last).c_str(), function, py::return_value_policy::copy);
}

}  // namespace ruvex::python::Local
