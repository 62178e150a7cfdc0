#pragma once

// The reflection declaration: one per type, next to the type, and the single
// source from which local Python classes, remote proxies, server dispatch,
// JSON and the binary form are generated. This header is deliberately free of
// pybind11, cereal and everything else heavy, so that model headers can carry
// their declarations without slowing down every translation unit.
//
//   template <> struct ruvex::MetaHolder<Point> {
//     static constexpr auto members = std::make_tuple(ruvex::member("x", &Point::x),
//                                                     ruvex::member("y", &Point::y));
//     static constexpr auto constructors = std::make_tuple(
//         ruvex::Constructor<>{}, ruvex::constructor<double, double>(ruvex::parameters("x", "y")));
//     using bases = ruvex::BaseClasses<>;
//   };
//   template <> struct ruvex::MetaFunctionHolder<Point> {
//     static constexpr auto memberFuncs = std::make_tuple(ruvex::method("norm", &Point::norm));
//   };
//
// Members and methods are addressed by their position in these tuples, counted
// from 0 separately for members and methods.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

namespace ruvex {

template <class T>
struct MetaHolder;
template <class T>
struct MetaFunctionHolder;

// The names under which a method's or constructor's parameters appear to a
// reader of its Python signature (help()). Calls stay positional: the names
// are not keywords.
template <std::size_t N>
struct ParameterNames {
  std::array<const char*, N> names;
};

template <class... Names>
constexpr auto parameters(Names... names) {
  return ParameterNames<sizeof...(Names)>{{names...}};
}

template <class... Args>
struct FunctionParams {};

// One constructor of a reflected type, by its parameter types. Declared by
// type alone (Constructor<int, int>{}) its parameters show generic names;
// constructor<int, int>(parameters("x", "y")) names them.
template <class... Args>
struct Constructor {
  ParameterNames<sizeof...(Args)> parameterNames{};
};

template <class... Args, std::size_t N>
constexpr Constructor<Args...> constructor(ParameterNames<N> names) {
  static_assert(N == sizeof...(Args), "one name per parameter");
  return {names};
}

template <class... Bases>
struct BaseClasses {};
template <class... Ts>
struct TypeHolder {};

namespace property {
enum class PythonAccessSpecifier : int { none = 0, readWrite = 1 };
}  // namespace property

// One reflected data member. Getter and Setter are the value types that a
// converter pair presents instead of the member's own type (nested lists for
// tensors); without converters they equal Value.
template <class Owner, class Value, property::PythonAccessSpecifier Access,
          class Getter = Value, class Setter = Value>
struct Member {
  using owner_type = Owner;
  using value_type = Value;
  using getter_type = Getter;
  using setter_type = Setter;
  static constexpr property::PythonAccessSpecifier access = Access;
  static constexpr bool hasConverters = !std::is_same_v<Getter, Value> || !std::is_same_v<Setter, Value>;

  const char* name;
  Value Owner::*member;
  Getter (*getter)(const Owner&) = nullptr;
  void (*setter)(Owner&, const Setter&) = nullptr;
  void (Owner::*setterMethod)(const Value&) = nullptr;
  const char* doc = "";

  constexpr Value& ref(Owner& owner) const { return owner.*member; }
  constexpr const Value& ref(const Owner& owner) const { return owner.*member; }

  // Stores a new value: through the setter method when the record names one,
  // else by assignment.
  void set(Owner& owner, Value value) const {
    if (setterMethod != nullptr) {
      (owner.*setterMethod)(value);
    } else {
      owner.*member = std::move(value);
    }
  }
};

template <property::PythonAccessSpecifier Access = property::PythonAccessSpecifier::readWrite,
          class Owner, class Value>
constexpr auto member(const char* name, Value Owner::*pointer, const char* doc = "") {
  return Member<Owner, Value, Access>{name, pointer, nullptr, nullptr, nullptr, doc};
}

// A member presented through a converter pair.
template <property::PythonAccessSpecifier Access = property::PythonAccessSpecifier::readWrite,
          class Owner, class Value, class Getter, class Setter>
constexpr auto member(const char* name, Value Owner::*pointer, Getter (*getter)(const Owner&),
                      void (*setter)(Owner&, const Setter&), const char* doc = "") {
  return Member<Owner, Value, Access, Getter, Setter>{name, pointer, getter, setter, nullptr, doc};
}

// A member whose assignment goes through a setter method of its owner.
template <property::PythonAccessSpecifier Access = property::PythonAccessSpecifier::readWrite,
          class Owner, class Value>
constexpr auto member(const char* name, Value Owner::*pointer, void (Owner::*setterMethod)(const Value&),
                      const char* doc = "") {
  return Member<Owner, Value, Access>{name, pointer, nullptr, nullptr, setterMethod, doc};
}

// What a member-function pointer type tells about its method.
template <class P>
struct MethodTraits;

#define RUVEX_METHOD_TRAITS(QUALIFIERS, IS_CONST)                                   \
  template <class R, class C, class... Args>                                        \
  struct MethodTraits<R (C::*)(Args...) QUALIFIERS> {                               \
    using class_type = C;                                                           \
    using return_type = R;                                                          \
    using params = FunctionParams<Args...>;                                         \
    using arguments = std::tuple<std::remove_cvref_t<Args>...>;                     \
    static constexpr bool isConst = IS_CONST;                                       \
    static constexpr std::size_t arity = sizeof...(Args);                           \
  };
RUVEX_METHOD_TRAITS(, false)
RUVEX_METHOD_TRAITS(const, true)
RUVEX_METHOD_TRAITS(noexcept, false)
RUVEX_METHOD_TRAITS(const noexcept, true)
#undef RUVEX_METHOD_TRAITS

// One reflected method. A virtual method is called through the object, so the
// override of its dynamic type runs. Extra is the method's ParameterNames, or
// std::nullptr_t for a method whose parameters go unnamed.
template <class Pointer, class Extra = std::nullptr_t>
struct MemberFunction {
  using traits = MethodTraits<Pointer>;
  using class_type = typename traits::class_type;
  using return_type = typename traits::return_type;
  using params = typename traits::params;
  using arguments = typename traits::arguments;

  const char* name;
  Pointer pointer;
  Extra extra{};
  const char* doc = "";

  // Calls the method with the elements of a decoded argument tuple: moved into
  // by-value parameters, passed as lvalues to reference parameters.
  template <class Object>
  decltype(auto) invoke(Object& object, arguments&& args) const {
    return invokeWith(object, args, params{});
  }

  template <class Object, class... Args>
  auto makeInvoker(FunctionParams<Args...>) const {
    return std::function<return_type(Object&, Args...)>(
        [p = pointer](Object& object, Args... args) -> return_type {
          return std::invoke(p, object, std::forward<Args>(args)...);
        });
  }

 private:
  template <class Object, class... Args>
  decltype(auto) invokeWith(Object& object, arguments& args, FunctionParams<Args...>) const {
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> decltype(auto) {
      return std::invoke(pointer, object, static_cast<Args&&>(std::get<I>(args))...);
    }(std::index_sequence_for<Args...>{});
  }
};

template <class Pointer>
constexpr auto method(const char* name, Pointer pointer, const char* doc = "") {
  return MemberFunction<Pointer>{name, pointer, nullptr, doc};
}

template <class Pointer, std::size_t N>
constexpr auto method(const char* name, Pointer pointer, ParameterNames<N> names, const char* doc = "") {
  static_assert(N == MethodTraits<Pointer>::arity, "one name per parameter");
  return MemberFunction<Pointer, ParameterNames<N>>{name, pointer, names, doc};
}

// Selects one overload of a method by its parameter types:
// method("scaled", ruvex::overload<int>(&Gadget::scaled)).
template <class... Args>
struct OverloadSelector {
  template <class R, class C>
  constexpr auto operator()(R (C::*pointer)(Args...)) const {
    return pointer;
  }
};
template <class... Args>
struct ConstOverloadSelector {
  template <class R, class C>
  constexpr auto operator()(R (C::*pointer)(Args...) const) const {
    return pointer;
  }
};
template <class... Args>
inline constexpr OverloadSelector<Args...> overload{};
template <class... Args>
inline constexpr ConstOverloadSelector<Args...> constOverload{};

namespace traits {

template <class T>
concept HasMembers = requires { MetaHolder<T>::members; };
template <class T>
concept HasMethods = requires { MetaFunctionHolder<T>::memberFuncs; };
template <class T>
concept Reflected = HasMembers<T> || HasMethods<T>;

template <class T>
constexpr std::size_t memberCount() {
  if constexpr (HasMembers<T>) {
    return std::tuple_size_v<std::remove_cvref_t<decltype(MetaHolder<T>::members)>>;
  } else {
    return 0;
  }
}

template <class T>
constexpr std::size_t methodCount() {
  if constexpr (HasMethods<T>) {
    return std::tuple_size_v<std::remove_cvref_t<decltype(MetaFunctionHolder<T>::memberFuncs)>>;
  } else {
    return 0;
  }
}

}  // namespace traits

// Calls f on each element of a tuple, in order.
template <class Tuple, class F>
constexpr void forEach(Tuple&& tuple, F&& f) {
  std::apply([&](auto&&... elements) { (f(elements), ...); }, std::forward<Tuple>(tuple));
}

// Calls f(element, index) on each element of a tuple, in order.
template <class Tuple, class F>
constexpr void forEachIndexed(Tuple&& tuple, F&& f) {
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (f(std::get<I>(tuple), std::integral_constant<std::size_t, I>{}), ...);
  }(std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<Tuple>>>{});
}

// Calls visitor on the element at a run-time index of a reflection table; an
// index at or beyond the table's size is refused.
template <class Tuple, class Visitor>
decltype(auto) visitAt(Tuple&& tuple, std::size_t index, Visitor&& visitor) {
  constexpr std::size_t size = std::tuple_size_v<std::remove_cvref_t<Tuple>>;
  if constexpr (size == 0) {
    throw std::runtime_error("Tuple index out of range!");
  } else {
    if (index >= size) throw std::runtime_error("Tuple index out of range!");
    using Result = std::invoke_result_t<Visitor&, decltype(std::get<0>(tuple))>;
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> Result {
      using Caller = Result (*)(Tuple&, Visitor&);
      static constexpr Caller callers[] = {[](Tuple& t, Visitor& v) -> Result { return v(std::get<I>(t)); }...};
      return callers[index](tuple, visitor);
    }(std::make_index_sequence<size>{});
  }
}

}  // namespace ruvex
