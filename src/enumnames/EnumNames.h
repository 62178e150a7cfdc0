#pragma once

// Value names of enumerations, declared as a table next to each enumeration:
//
//   template <> struct enumnames::EnumNames<Colour> {
//     static constexpr std::array entries{enumnames::entry(Colour::red, "red"), ...};
//   };
//
// Values without an entry have the empty name.

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace enumnames {

template <class E>
struct EnumNames;

template <class E>
struct Entry {
  E value;
  std::string_view name;
};

template <class E>
constexpr Entry<E> entry(E value, std::string_view name) {
  return {value, name};
}

template <class E>
concept Named = requires { EnumNames<E>::entries; };

template <Named E>
constexpr const auto& entries() {
  return EnumNames<E>::entries;
}

template <Named E>
constexpr std::string_view enumName(E value) {
  for (const auto& e : EnumNames<E>::entries) {
    if (e.value == value) return e.name;
  }
  return {};
}

template <Named E>
constexpr std::optional<E> enumCast(std::string_view name) {
  for (const auto& e : EnumNames<E>::entries) {
    if (e.name == name) return e.value;
  }
  return std::nullopt;
}

}  // namespace enumnames
