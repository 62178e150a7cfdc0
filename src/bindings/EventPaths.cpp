// Optimised copies of what runs per event when Python writes events to a
// board or reads them from a buffer sink: an event list converted from and
// to Python, and encoded for a remote board; and, per event object, what
// creates and frees its Python instance, its constructors and its member
// properties. The binding units that bind the boards, the models, the sinks
// and the event classes instantiate these inline templates too; compiled
// without optimisation there (the dev tree), they would run every event
// through unoptimised calls. This unit is compiled optimised and linked
// before them, and its addresses make it emit a copy of each, so the linker
// keeps these.

#include <tuple>
#include <vector>

#include "camera/event/DvsEvent.h"
#include "dvs128/event/Events.h"
#include "helvo1/Helvo1Events.h"
#include "morvic/event/Events.h"
#include "ruvex/Serialization.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"
#include "tarsk/event/Events.h"
#include "tarsk2/event/InputEvents.h"
#include "tarsk2/event/OutputEvents.h"
#include "tarsk2b/event/InputEvents.h"
#include "tarsk2b/event/OutputEvents.h"
#include "zephin/event/InputEvents.h"
#include "zephin/event/OutputEvents.h"

namespace {

template <class Event>
struct EventPath {
  using List = std::vector<Event>;
  using Caster = pybind11::detail::list_caster<List, Event>;
  bool (Caster::*fromPython)(pybind11::handle, bool) = &Caster::load;
  pybind11::handle (*toPython)(List&&, pybind11::return_value_policy,
                               pybind11::handle) = &Caster::template cast<List>;
  ruvex::Bytes (*encode)(std::tuple<List&>&&) = &ruvex::serializeToBuffer<std::tuple<List&>>;
  ruvex::Bytes (*encodeConst)(std::tuple<const List&>&&) = &ruvex::serializeToBuffer<std::tuple<const List&>>;
};

namespace local = ruvex::python::Local::detail;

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
    if constexpr (ruvex::traits::HasMembers<T>) {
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
constexpr auto eventObjectPaths() {
  if constexpr (local::IsVariant<Event>::value) {
    return alternativesPaths(static_cast<Event*>(nullptr));
  } else {
    return objectPaths<Event>();
  }
}

template <class... Events>
struct EventPaths {
  std::tuple<EventPath<Events>...> lists;
  decltype(std::make_tuple(eventObjectPaths<Events>()...)) objects =
      std::make_tuple(eventObjectPaths<Events>()...);
};

[[gnu::used]] const EventPaths<tarsk2b::event::InputEvent, tarsk2b::event::OutputEvent,
                               tarsk2::event::InputEvent, tarsk2::event::OutputEvent,
                               tarsk::event::InputEvent, tarsk::event::OutputEvent, morvic::event::InputEvent,
                               morvic::event::OutputEvent, zephin::event::InputEvent,
                               zephin::event::OutputEvent, dvs128::event::InputEvent,
                               dvs128::event::OutputEvent, helvo1::Helvo1Event, camera::event::DvsEvent>
    keptEventPaths;

}  // namespace
