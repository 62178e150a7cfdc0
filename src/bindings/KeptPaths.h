#pragma once

// Optimised copies of what runs per event and per JSON value in the module's
// unoptimised binding units (the dev tree compiles them without optimisation:
// they are the largest part of its build). Those units bind the boards, the
// models, the sinks, the event classes and the configuration records, and so
// instantiate these inline templates themselves; unoptimised there, they
// would run every event and every configuration value through unoptimised
// calls. Two units that the build generates from what the binding units
// instantiate (cmake/kept-paths.py: every type T of their
// `Local::addType<T>`) are compiled optimised, linked before them, and take
// the addresses below, which makes them emit a copy of each; the linker keeps
// the first copy, theirs (scripts/check-module-copies.py checks that).
//
// Per event type (a bound variant of event records, or the plain record that
// a bound buffer sink collects): its list converted from and to Python and
// encoded for a remote board, and per event record what creates and frees its
// Python instance, its constructors and its member properties. Per record
// with members: the archive call that saves each member to JSON, and so
// everything beneath it down to each name and number (loading runs through
// the checked loads of the binding layer and needs none).

#include <cereal/archives/json.hpp>
#include <array>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "graph/nodes/BufferSinkNode.h"
#include "ruvex/Serialization.h"
#include "ruvex/archive/Reflected.h"
#include "ruvex/json/JsonState.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"

namespace bindings::kept {

namespace local = ruvex::python::Local::detail;
namespace traits = ruvex::traits;

// --- Events -----------------------------------------------------------------

template <class Event>
struct EventList {
  using List = std::vector<Event>;
  using Caster = pybind11::detail::list_caster<List, Event>;
  bool (Caster::*fromPython)(pybind11::handle, bool) = &Caster::load;
  pybind11::handle (*toPython)(List&&, pybind11::return_value_policy,
                               pybind11::handle) = &Caster::template cast<List>;
  ruvex::Bytes (*encode)(std::tuple<List&>&&) = &ruvex::serializeToBuffer<std::tuple<List&>>;
  ruvex::Bytes (*encodeConst)(std::tuple<const List&>&&) = &ruvex::serializeToBuffer<std::tuple<const List&>>;
};

// pybind11 keeps the functions that set up and free each instance of a class
// in the class's record; constructing the class names them.
template <class T, class... Bases>
constexpr auto classMaker(ruvex::BaseClasses<Bases...>) {
  return &local::makeClass<T, Bases...>;
}

// A constructor's call is the same for every class of its parameter types.
template <class... Args>
constexpr auto constructorCall(const ruvex::Constructor<Args...>&) {
  return &local::ConstructorKind<Args...>::define;
}

// Each member's property finds and stores the member through its thunks.
template <class M>
constexpr auto memberThunks(const M&) {
  return std::make_tuple(&ruvex::python::MemberThunks<M>::address, &ruvex::python::MemberThunks<M>::store);
}

template <class T>
constexpr auto objectPaths() {
  auto constructors = [] {
    if constexpr (requires { ruvex::MetaHolder<T>::constructors; }) {
      return std::apply([](const auto&... each) { return std::make_tuple(constructorCall(each)...); },
                        ruvex::MetaHolder<T>::constructors);
    } else {
      return std::tuple<>{};
    }
  };
  auto members = [] {
    if constexpr (traits::HasMembers<T>) {
      return std::apply([](const auto&... each) { return std::make_tuple(memberThunks(each)...); },
                        ruvex::MetaHolder<T>::members);
    } else {
      return std::tuple<>{};
    }
  };
  return std::make_tuple(classMaker<T>(decltype(local::basesOf<T>()){}), constructors(), members());
}

template <class... Alternatives>
constexpr auto alternativesPaths(std::variant<Alternatives...>*) {
  return std::make_tuple(objectPaths<Alternatives>()...);
}

template <class Event>
constexpr auto eventPaths() {
  if constexpr (local::IsVariant<Event>::value) {
    return std::make_tuple(EventList<Event>{}, alternativesPaths(static_cast<Event*>(nullptr)));
  } else {
    return std::make_tuple(EventList<Event>{}, objectPaths<Event>());
  }
}

// The event type that a bound type stands for, if any.
template <class T>
struct EventOf {
  using type = void;
};
template <class... Alternatives>
struct EventOf<std::variant<Alternatives...>> {
  using type = std::variant<Alternatives...>;
};
template <class E>
struct EventOf<graph::nodes::BufferSinkNode<E>> {
  using type = E;
};

template <class T>
constexpr auto pathsOfEvent() {
  using Event = typename EventOf<T>::type;
  if constexpr (std::is_void_v<Event>) {
    return std::tuple<>{};
  } else {
    return eventPaths<Event>();
  }
}

// Holds the paths of every event type among the bound types.
template <class... Bound>
struct EventPaths {
  decltype(std::tuple_cat(std::make_tuple(pathsOfEvent<Bound>())...)) paths =
      std::tuple_cat(std::make_tuple(pathsOfEvent<Bound>())...);
};

// --- JSON -------------------------------------------------------------------

using Archive = cereal::OutputArchive<cereal::JSONOutputArchive>;

// Stores the address where it is never read, which makes the compiler emit
// the function here.
template <class Function>
void keep(Function function) {
  static volatile Function kept;
  kept = function;
}

template <class T>
struct ElementOf {
  using type = void;
};
template <class Element, std::size_t N>
struct ElementOf<std::array<Element, N>> {
  using type = Element;
};
template <class Element, class Allocator>
struct ElementOf<std::vector<Element, Allocator>> {
  using type = Element;
};

template <class T>
constexpr bool isRecord = std::is_class_v<T>&& traits::HasMembers<T>;

template <class T>
void keepMembers();

// What saves a member of this type: the record's members one by one for a
// record of the member-wise form, cereal's archive call for any other. The
// records an array or a vector holds are kept too.
template <class Value>
void keepValue() {
  if constexpr (traits::MemberwiseForm<Value>) {
    keepMembers<Value>();
  } else {
    keep(&Archive::template operator()<cereal::NameValuePair<const Value&>>);
    using Element = typename ElementOf<Value>::type;
    using Inner = typename ElementOf<Element>::type;
    if constexpr (isRecord<Element>) {
      keepMembers<Element>();
    } else if constexpr (isRecord<Inner>) {
      keepMembers<Inner>();
    }
  }
}

template <class T>
void keepMembers() {
  std::apply(
      [](const auto&... member) { (keepValue<typename std::decay_t<decltype(member)>::value_type>(), ...); },
      ruvex::MetaHolder<T>::members);
}

// The JSON state of a bound class, which it has when it has members: saved
// member by member for the member-wise form, whole by cereal for a record of
// a form of its own.
template <class T>
void keepJsonState() {
  if constexpr (!std::is_class_v<T> || local::IsVariant<T>::value) {
    return;
  } else if constexpr (traits::memberCount<T>() == 0) {
    return;
  } else if constexpr (traits::MemberwiseForm<T>) {
    keepMembers<T>();
  } else {
    keep(&ruvex::saveStateToJSON<T>);
  }
}

}  // namespace bindings::kept
