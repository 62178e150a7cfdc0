#pragma once

// Reading members from JSON with their values checked instead of truncated:
// an integer that does not fit its member is refused with an error that names
// the member's key, where cereal's own reading would keep its low bits.

#include <cereal/archives/json.hpp>
#include <cereal/cereal.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace ruvex::json {

template <class Archive>
inline constexpr bool isJsonInput = std::is_base_of_v<cereal::JSONInputArchive, Archive>;

// Integers that cereal would narrow from a wider JSON number.
template <class T>
inline constexpr bool isCheckedInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && sizeof(T) < 8;

template <class V>
inline constexpr bool isVector = false;
template <class T, class A>
inline constexpr bool isVector<std::vector<T, A>> = true;

template <class T>
void loadCheckedInteger(cereal::JSONInputArchive& archive, const char* key, T& value) {
  using Limits = std::numeric_limits<T>;
  if constexpr (std::is_signed_v<T>) {
    std::int64_t wide = 0;
    archive.loadValue(wide);
    if (wide < Limits::min() || wide > Limits::max()) {
      throw cereal::Exception("JSON value " + std::to_string(wide) + " of \"" + key + "\" is outside [" +
                              std::to_string(Limits::min()) + "," + std::to_string(Limits::max()) + "]");
    }
    value = static_cast<T>(wide);
  } else {
    std::uint64_t wide = 0;
    archive.loadValue(wide);
    if (wide > Limits::max()) {
      throw cereal::Exception("JSON value " + std::to_string(wide) + " of \"" + key + "\" is outside [0," +
                              std::to_string(Limits::max()) + "]");
    }
    value = static_cast<T>(wide);
  }
}

// Reads one member by key: integers and vectors of integers with a range check
// in JSON, everything else as cereal reads it.
template <class Archive, class V>
void loadMember(Archive& archive, const char* key, V& value) {
  if constexpr (isJsonInput<Archive> && isCheckedInteger<V>) {
    archive.setNextName(key);
    loadCheckedInteger(archive, key, value);
  } else if constexpr (isJsonInput<Archive> && isVector<V>) {
    if constexpr (isCheckedInteger<typename V::value_type>) {
      archive.setNextName(key);
      archive.startNode();
      cereal::size_type count = 0;
      archive.loadSize(count);
      V loaded(static_cast<std::size_t>(count));
      for (auto& element : loaded) loadCheckedInteger(archive, key, element);
      archive.finishNode();
      value = std::move(loaded);
    } else {
      archive(cereal::make_nvp(key, value));
    }
  } else {
    archive(cereal::make_nvp(key, value));
  }
}

}  // namespace ruvex::json
