#pragma once

// The checks from which the configuration models build their validation. A
// check never throws for a bad value: it appends one line naming the item to
// the caller's report stream and returns false, so that a model can run all of
// its checks and hand the whole report to the user.
//
// The name comes either as a string view or as a name function that builds it
// (for names that cost something to make); a name function is called once,
// before the test, except by the cookie check, which calls it only on failure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "util/CookieMap.h"

namespace util {

using NameFunction = std::function<std::string()>;

namespace detail {

template <class T>
inline constexpr bool isCharacter = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> ||
                                    std::is_same_v<T, char8_t> || std::is_same_v<T, char16_t> ||
                                    std::is_same_v<T, char32_t>;

// Integers compared by value, whatever their signedness: an unsigned value is
// never taken for a huge one because a bound is negative.
template <class T>
inline constexpr bool isSafeComparable = std::is_integral_v<T> && !std::is_same_v<T, bool> && !isCharacter<T>;

template <class A, class B>
constexpr bool less(const A& a, const B& b) {
  if constexpr (isSafeComparable<A> && isSafeComparable<B>) {
    return std::cmp_less(a, b);
  } else {
    return a < b;
  }
}

template <class A, class B>
constexpr bool equal(const A& a, const B& b) {
  if constexpr (isSafeComparable<A> && isSafeComparable<B>) {
    return std::cmp_equal(a, b);
  } else {
    return a == b;
  }
}

// 8-bit integers print as numbers; char prints as the letter it holds.
template <class T>
decltype(auto) printable(const T& value) {
  if constexpr (std::is_same_v<T, unsigned char> || std::is_same_v<T, signed char>) {
    return static_cast<int>(value);
  } else {
    return (value);
  }
}

}  // namespace detail

// "<name> must be in [<min>,<max>]. Actual: <value>"; both bounds inclusive.
template <class T, class U>
bool reportIfNotInRange(const T& value, const U& min, const U& max, std::string_view name, std::ostream& out) {
  const bool inRange = !detail::less(value, min) && !detail::less(max, value);
  if (!inRange) {
    out << name << " must be in [" << detail::printable(min) << ',' << detail::printable(max)
        << "]. Actual: " << detail::printable(value) << '\n';
  }
  return inRange;
}

template <class T, class U>
bool reportIfNotInRange(const T& value, const U& min, const U& max, const NameFunction& name, std::ostream& out) {
  return reportIfNotInRange(value, min, max, std::string_view(name()), out);
}

// "<name> must be in {<a0>, <a1>, ...}. Actual: <value>"
template <class T, std::size_t N>
bool reportIfNotInArray(const T& value, const std::array<T, N>& allowed, std::string_view name, std::ostream& out) {
  for (const auto& candidate : allowed) {
    if (detail::equal(value, candidate)) return true;
  }
  out << name << " must be in {";
  for (std::size_t i = 0; i < N; ++i) out << (i == 0 ? "" : ", ") << detail::printable(allowed[i]);
  out << "}. Actual: " << detail::printable(value) << '\n';
  return false;
}

template <class T, std::size_t N>
bool reportIfNotInArray(const T& value, const std::array<T, N>& allowed, const NameFunction& name,
                        std::ostream& out) {
  return reportIfNotInArray(value, allowed, std::string_view(name()), out);
}

// "<name> must be <expected>. Actual: <value>"
template <class T>
bool reportIfNotEqual(const T& value, const T& expected, std::string_view name, std::ostream& out) {
  if (detail::equal(value, expected)) return true;
  out << name << " must be " << detail::printable(expected) << ". Actual: " << detail::printable(value) << '\n';
  return false;
}

template <class T>
bool reportIfNotEqual(const T& value, const T& expected, const NameFunction& name, std::ostream& out) {
  return reportIfNotEqual(value, expected, std::string_view(name()), out);
}

// "<name> is invalid." when the cookie is not the one this process drew for the
// index; an index outside the map fails without being read.
template <std::size_t N>
bool reportIfCookieMismatch(std::uint64_t cookie, const CookieMap<N>& map, std::uint32_t index,
                            const NameFunction& name, std::ostream& out) {
  if (index < N && map.cookies[index] == cookie) return true;
  out << name() << " is invalid.\n";
  return false;
}

}  // namespace util
