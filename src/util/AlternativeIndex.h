#pragma once

// The position of a type among the alternatives of a std::variant, for code
// that compares index() or picks a branch at compile time instead of visiting.

#include <cstddef>
#include <type_traits>
#include <variant>

namespace util {

// The index of the first alternative T of Variant; std::variant_npos when T is
// none of them.
template <class T, class Variant>
inline constexpr std::size_t alternativeIndex = std::variant_npos;

template <class T, class... Ts>
inline constexpr std::size_t alternativeIndex<T, std::variant<Ts...>> = [] {
  constexpr bool matches[] = {std::is_same_v<T, Ts>...};
  for (std::size_t i = 0; i < sizeof...(Ts); ++i) {
    if (matches[i]) return i;
  }
  return std::variant_npos;
}();

}  // namespace util
