#pragma once

// Copies a reflected record into its twin: the record of the same name in a
// sibling family, whose members are those of the source save a few that only
// one of the two has. Members pair by reflection name, compared without case
// and underscores ("cnnLayers" pairs with "cnn_layers"); a target member that
// the source lacks keeps its value, a source member that the target lacks is
// left behind. Nested records, fixed arrays and variants (alternative by
// alternative, in order) are copied the same way; members of one type are
// assigned. A family whose records differ from its twin's only in names,
// defaults and a few members reaches the twin's code through this copy.

#include <array>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>

#include "ruvex/Meta.h"

namespace ruvex {

namespace twin {

template <class T>
concept Reflected = requires {
  MetaHolder<T>::members;
};

template <class T>
struct IsArray : std::false_type {};
template <class T, std::size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};

template <class To, class From>
constexpr bool twins() {
  if constexpr (std::is_same_v<To, From>) {
    return true;
  } else if constexpr (IsArray<To>::value && IsArray<From>::value) {
    return std::tuple_size_v<To> == std::tuple_size_v<From> &&
           twins<typename To::value_type, typename From::value_type>();
  } else if constexpr (IsVariant<To>::value && IsVariant<From>::value) {
    return true;
  } else {
    return Reflected<To> && Reflected<From>;
  }
}

constexpr bool sameName(const char* a, const char* b) {
  for (;;) {
    while (*a == '_') ++a;
    while (*b == '_') ++b;
    if (*a == '\0' || *b == '\0') return *a == *b;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(*a) != lower(*b)) return false;
    ++a;
    ++b;
  }
}

}  // namespace twin

template <class To, class From>
void twinAssign(To& to, const From& from);

namespace twin {

template <class To, class From, class TargetMember>
void assignMember(To& to, const TargetMember& target, const From& from) {
  std::apply(
      [&](const auto&... source) {
        const auto pair = [&](const auto& s) {
          using SourceValue = typename std::remove_cvref_t<decltype(s)>::value_type;
          using TargetValue = typename TargetMember::value_type;
          if constexpr (twins<TargetValue, SourceValue>()) {
            if (sameName(target.name, s.name)) twinAssign(target.ref(to), s.ref(from));
          }
        };
        (pair(source), ...);
      },
      MetaHolder<From>::members);
}

template <std::size_t I, class To, class From>
void assignAlternative(To& to, const From& from) {
  if constexpr (I < std::variant_size_v<From>) {
    if (from.index() != I) return assignAlternative<I + 1>(to, from);
    if constexpr (I < std::variant_size_v<To>) {
      twinAssign(to.template emplace<I>(), std::get<I>(from));
    } else {
      throw std::invalid_argument("the twin record has no alternative " + std::to_string(I));
    }
  }
}

}  // namespace twin

template <class To, class From>
void twinAssign(To& to, const From& from) {
  static_assert(twin::twins<To, From>(), "not twin records");
  if constexpr (std::is_same_v<To, From>) {
    to = from;
  } else if constexpr (twin::IsArray<To>::value) {
    for (std::size_t k = 0; k < to.size(); ++k) twinAssign(to[k], from[k]);
  } else if constexpr (twin::IsVariant<To>::value) {
    twin::assignAlternative<0>(to, from);
  } else {
    std::apply([&](const auto&... target) { (twin::assignMember(to, target, from), ...); },
               MetaHolder<To>::members);
  }
}

// The twin of a record, built from the target's defaults.
template <class To, class From>
To twinCopy(const From& from) {
  To to{};
  twinAssign(to, from);
  return to;
}

}  // namespace ruvex
