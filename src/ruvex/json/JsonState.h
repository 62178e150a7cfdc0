#pragma once

// The JSON state of reflected values: one object whose single key "value0"
// holds one key per member, the reflection name, in reflection order.

#include <cereal/archives/json.hpp>

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>

#include "ruvex/Serialization.h"
#include "ruvex/json/CheckedLoad.h"

namespace ruvex {

template <class T>
std::string saveStateToJSON(const T& object) {
  std::ostringstream stream;
  {
    cereal::JSONOutputArchive archive(stream);
    archive(object);
  }
  return stream.str();
}

namespace detail {

// RapidJSON parses nested arrays and objects by recursion: a text of a few
// hundred kilobytes of brackets would exhaust the stack before any value is
// read. No state nests anywhere near this deep, so deeper texts are refused
// before they are parsed.
inline constexpr std::size_t maxJsonNesting = 512;

inline void refuseDeepNesting(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxJsonNesting) {
        throw cereal::Exception("JSON text nests deeper than " + std::to_string(maxJsonNesting) + " levels");
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
}

}  // namespace detail

// All or nothing: the object changes only when the whole text was read.
template <class T>
void loadStateFromJSON(T& object, const std::string& text) {
  detail::refuseDeepNesting(text);
  std::istringstream stream(text);
  T loaded = object;
  {
    cereal::JSONInputArchive archive(stream);
    archive(loaded);
  }
  object = std::move(loaded);
}

}  // namespace ruvex
