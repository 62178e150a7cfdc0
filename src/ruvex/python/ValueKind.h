#pragma once

// What a property needs of its member's value type: the conversions between
// C++ and Python, the TypeError text and a copy for the dictionary reading's
// rollback. They depend on the value type alone, so every member of that type
// shares them whatever its owner; the kinds that most members have are
// compiled once, in ValueKinds.cpp.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cereal/archives/json.hpp>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ruvex/Meta.h"
#include "ruvex/Names.h"
#include "ruvex/RegisteredName.h"
#include "ruvex/Serialization.h"
#include "ruvex/archive/Reflected.h"
#include "ruvex/json/CheckedLoad.h"
#include "ruvex/python/PositionalViews.h"
#include "ruvex/python/PropertyTable.h"

namespace ruvex::python {

template <class T>
const ClassTable& classTable();
namespace Local {
template <class T>
void addType(py::module_& root);
}  // namespace Local
template <class T>
extern const std::array<PropertyEntry, traits::memberCount<T>()> propertyEntries;

// A member whose address is stable for the owner's life is handed out as a
// view into the owner (the owner is kept alive meanwhile). Containers are
// copied: their elements move when the container changes.
//
// A container that a family binds as a Python class of its own (marked with
// boundAsClass, next to its PYBIND11_MAKE_OPAQUE) is handed out as a view too,
// so that its methods change the owner's member. Its class is bound by the
// family, not on demand.
template <class Value>
constexpr bool boundAsClass = false;
template <class Value>
constexpr bool viewable =
    (std::is_class_v<Value> && traits::Reflected<Value>) || std::is_enum_v<Value> || boundAsClass<Value>;

// A list or fixed-size array of records reads as a new list whose items are
// views of the elements, and a map of records as a new dict whose values are
// views of the entries (and an array of such maps as a new list of such
// dicts): an item edits its element in place, while replacing an item of the
// list changes only the list. The elements of a fixed-size array never move;
// those of a list or a map move or go when it changes, so their views find
// them again by position or key at every access (PositionalViews.h).
template <class Value>
constexpr bool containerOfViews = false;
template <class Value>
constexpr bool holdsViews = (viewable<Value> && !std::is_enum_v<Value>) || containerOfViews<Value>;
template <class Element, std::size_t N>
constexpr bool containerOfViews<std::array<Element, N>> = holdsViews<Element>;
template <class Element, class Allocator>
constexpr bool containerOfViews<std::vector<Element, Allocator>> = holdsViews<Element>;
template <class Key, class Mapped, class Compare, class Allocator>
constexpr bool containerOfViews<std::map<Key, Mapped, Compare, Allocator>> = holdsViews<Mapped>;
template <class Key, class Mapped, class Hash, class Equal, class Allocator>
constexpr bool containerOfViews<std::unordered_map<Key, Mapped, Hash, Equal, Allocator>> = holdsViews<Mapped>;

// Whether storing a Value may move or remove elements that views refer to:
// it holds, at any depth, a list or a map whose elements are read as views.
template <class Value>
constexpr bool movesViewedElements = false;
template <class Element, std::size_t N>
constexpr bool movesViewedElements<std::array<Element, N>> = movesViewedElements<Element>;
template <class Element, class Allocator>
constexpr bool movesViewedElements<std::vector<Element, Allocator>> =
    holdsViews<Element> || movesViewedElements<Element>;
template <class Key, class Mapped, class Compare, class Allocator>
constexpr bool movesViewedElements<std::map<Key, Mapped, Compare, Allocator>> =
    holdsViews<Mapped> || movesViewedElements<Mapped>;
template <class Key, class Mapped, class Hash, class Equal, class Allocator>
constexpr bool movesViewedElements<std::unordered_map<Key, Mapped, Hash, Equal, Allocator>> =
    holdsViews<Mapped> || movesViewedElements<Mapped>;
template <class Value>
requires std::is_class_v<Value> && traits::HasMembers<Value>
constexpr bool movesViewedElements<Value> = std::apply(
    [](const auto&... member) {
      return (movesViewedElements<typename std::remove_cvref_t<decltype(member)>::value_type> || ...);
    },
    MetaHolder<Value>::members);

template <class Value>
constexpr bool isGrowable = false;
template <class Element, class Allocator>
constexpr bool isGrowable<std::vector<Element, Allocator>> = true;

// The view of a value that holds views, read through `place`. A view is
// placed (found again at every access) when anything on its way may move:
// its parent is placed, or a list or map lies between.
template <class Value>
py::object viewInto(Value& value, const ViewPlace& place, bool placed) {
  if constexpr (!containerOfViews<Value>) {
    if (placed) return makePlacedView(typeid(Value), std::addressof(value), place);
    if constexpr (std::is_enum_v<Value>) {
      // pybind11's enumeration caster copies whatever the policy; the class
      // caster underneath it keeps the reference.
      return py::reinterpret_steal<py::object>(py::detail::type_caster_base<Value>::cast(
          std::addressof(value), py::return_value_policy::reference_internal, place.parent));
    } else {
      return py::cast(value, py::return_value_policy::reference_internal, place.parent);
    }
  } else if constexpr (requires { typename Value::mapped_type; }) {
    py::dict entries;
    for (auto& [key, mapped] : value) {
      ViewPlace inner = place;
      py::object keyText = py::cast(key);
      inner.subscripts.push_back(
          {&locateEntry<Value>, 0, std::make_shared<const typename Value::key_type>(key), keyText});
      entries[keyText] = viewInto(mapped, inner, true);
    }
    return entries;
  } else {
    py::list items(value.size());
    for (std::size_t index = 0; index < value.size(); ++index) {
      ViewPlace inner = place;
      inner.subscripts.push_back({&locateElement<Value>, index, nullptr, py::object()});
      items[index] = viewInto(value[index], inner, placed || isGrowable<Value>);
    }
    return items;
  }
}

template <class Value>
struct ValueKind {
  // None where an object of a bound class is expected (the value itself or an
  // item of a sequence) loads as a missing object, which pybind11 refuses with
  // its reference_cast_error when it is taken out; it is a value of the wrong
  // type like any other, reported with the cast text of castError.
  static bool tryCast(py::handle value, Value& out) {
    py::detail::make_caster<Value> caster;
    try {
      if (!caster.load(value, true)) return false;
      out = py::detail::cast_op<Value&&>(std::move(caster));
    } catch (const py::reference_cast_error&) {
      return false;
    }
    return true;
  }

  static std::string typeName() { return registeredName<Value>(); }

  // "<class 'int'> could not be casted to expected type (unsigned char), integer bounds [0,255]"
  static py::type_error castError(py::handle value) {
    std::string text = py::str(py::type::of(value)).cast<std::string>() +
                       " could not be casted to expected type (" + typeName() + ")";
    if constexpr (std::is_integral_v<Value>) {
      text += ", integer bounds [" + std::to_string(+std::numeric_limits<Value>::min()) + "," +
              std::to_string(+std::numeric_limits<Value>::max()) + "]";
    }
    return py::type_error(text);
  }

  // The member at `address` of the object of `self`, an instance of `ownerType`.
  static py::object toPython(void* address, py::handle self, const std::type_info& ownerType,
                             const PropertyEntry& entry) {
    if constexpr (viewable<Value> || containerOfViews<Value>) {
      return viewInto(*static_cast<Value*>(address),
                      ViewPlace{py::reinterpret_borrow<py::object>(self), &ownerType, &entry, {}},
                      isPlacedView(self));
    } else {
      return py::cast(*static_cast<const Value*>(address), py::return_value_policy::copy);
    }
  }

  // A value made for the caller (a free getter's result).
  static py::object fromTemporary(Value&& value) { return py::cast(std::move(value)); }

  static py::object get(void* owner, py::handle self, const std::type_info& ownerType,
                        const PropertyEntry& entry) {
    return toPython(entry.address(owner, entry.record), self, ownerType, entry);
  }

  static bool assign(py::handle value, void* owner, const PropertyEntry& entry) {
    Value converted{};
    if (!tryCast(value, converted)) return false;
    entry.store(owner, entry.record, &converted);
    return true;
  }

  static bool assignConverted(py::handle value, void* owner, const PropertyEntry& entry) {
    Value converted{};
    if (!tryCast(value, converted)) return false;
    entry.storeConverted(owner, entry.record, &converted);
    return true;
  }

  static std::shared_ptr<void> snapshot(const void* address) {
    return std::make_shared<Value>(*static_cast<const Value*>(address));
  }

  static void saveJson(cereal::JSONOutputArchive& archive, const char* name, const void* address) {
    if constexpr (traits::MemberwiseForm<Value>) {
      saveRecordJson(archive, name, address, propertyEntries<Value>);
    } else {
      archive(cereal::make_nvp(name, *static_cast<const Value*>(address)));
    }
  }

  static void loadJson(cereal::JSONInputArchive& archive, const char* name, void* address) {
    if constexpr (traits::MemberwiseForm<Value>) {
      loadRecordJson(archive, name, address, propertyEntries<Value>);
    } else {
      json::loadMember(archive, name, *static_cast<Value*>(address));
    }
  }

  static constexpr const ClassTable& (*nested)() = [] {
    if constexpr (std::is_class_v<Value> && traits::HasMembers<Value>) {
      return &classTable<Value>;
    } else {
      return static_cast<const ClassTable& (*)()>(nullptr);
    }
  }();
};

// Where a member lies and how it is stored: the only code made per member.
template <class M>
struct MemberThunks {
  using Owner = typename M::owner_type;
  using Value = typename M::value_type;

  static void* address(void* owner, const void* record) {
    return std::addressof(static_cast<const M*>(record)->ref(*static_cast<Owner*>(owner)));
  }
  static void store(void* owner, const void* record, void* value) {
    static_cast<const M*>(record)->set(*static_cast<Owner*>(owner), std::move(*static_cast<Value*>(value)));
    if constexpr (movesViewedElements<Value>) relocateAllViews();
  }
  static void storeConverted(void* owner, const void* record, void* value) {
    static_cast<const M*>(record)->setter(*static_cast<Owner*>(owner),
                                          *static_cast<const typename M::setter_type*>(value));
    if constexpr (movesViewedElements<Value>) relocateAllViews();
  }
  static py::object getConverted(void* owner, py::handle, const std::type_info&, const PropertyEntry& entry) {
    const auto& member = *static_cast<const M*>(entry.record);
    return ValueKind<typename M::getter_type>::fromTemporary(
        member.getter(*static_cast<const Owner*>(owner)));
  }
};

template <class M>
constexpr PropertyEntry propertyEntry(const M& member) {
  using Value = typename M::value_type;
  using Kind = ValueKind<Value>;
  PropertyEntry entry{};
  entry.name = member.name;
  entry.doc = member.doc;
  entry.readWrite = M::access == property::PythonAccessSpecifier::readWrite;
  entry.record = &member;
  if constexpr (std::is_default_constructible_v<Value> && std::is_copy_constructible_v<Value>) {
    entry.address = &MemberThunks<M>::address;
    entry.store = &MemberThunks<M>::store;
    if constexpr (M::hasConverters) {
      entry.get = &MemberThunks<M>::getConverted;
      entry.assign = &ValueKind<typename M::setter_type>::assignConverted;
      entry.storeConverted = &MemberThunks<M>::storeConverted;
    } else {
      entry.get = &Kind::get;
      entry.assign = &Kind::assign;
    }
    entry.assignOwn = &Kind::assign;
    entry.nested = Kind::nested;
    entry.castError = &Kind::castError;
    entry.typeName = &Kind::typeName;
    entry.snapshot = &Kind::snapshot;
  }
  if constexpr (viewable<Value> && !boundAsClass<Value>) entry.bindType = &Local::addType<Value>;
  entry.saveJson = &Kind::saveJson;
  entry.loadJson = &Kind::loadJson;
  return entry;
}

// The members of T as a constant table: data, not code.
template <class T>
inline constexpr std::array<PropertyEntry, traits::memberCount<T>()> propertyEntries = [] {
  if constexpr (traits::HasMembers<T>) {
    return std::apply(
        [](const auto&... member) {
          return std::array<PropertyEntry, sizeof...(member)>{propertyEntry(member)...};
        },
        MetaHolder<T>::members);
  } else {
    return std::array<PropertyEntry, 0>{};
  }
}();

template <class T>
const ClassTable& classTable();

// Built at the module's load, before any thread can be first to build it: a
// fork while a thread built it would leave the child waiting.
template <class T>
inline const ClassTable* const classTableAtLoad = &classTable<T>();

template <class T>
const ClassTable& classTable() {
  static const ClassTable table = makeClassTable(typeid(T), propertyEntries<T>);
  // Names the table built at load, so that every class that has one has it.
  (void)&classTableAtLoad<T>;
  return table;
}

#define RUVEX_VALUE_KINDS(X)                                                                  \
  X(bool)                                                                                     \
  X(char)                                                                                     \
  X(signed char)                                                                              \
  X(unsigned char)                                                                            \
  X(short) X(unsigned short) X(int) X(unsigned int) X(long) X(unsigned long) X(long long)     \
      X(unsigned long long) X(float) X(double) X(std::string) X(std::vector<bool>)            \
          X(std::vector<signed char>) X(std::vector<unsigned char>) X(std::vector<short>)     \
              X(std::vector<unsigned short>) X(std::vector<int>) X(std::vector<unsigned int>) \
                  X(std::vector<long>) X(std::vector<unsigned long>) X(std::vector<double>)   \
                      X(std::vector<std::string>)
#define RUVEX_EXTERN_VALUE_KIND(...) extern template struct ValueKind<__VA_ARGS__>;
RUVEX_VALUE_KINDS(RUVEX_EXTERN_VALUE_KIND)
#undef RUVEX_EXTERN_VALUE_KIND

}  // namespace ruvex::python
