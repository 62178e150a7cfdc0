#pragma once

// The JSON state of reflected values: one object whose single key "value0"
// holds one key per member, the reflection name, in reflection order.

#include <cereal/archives/json.hpp>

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
// Refuses, before it is parsed, a text that the parser could not read safely:
// nesting deeper than it can recurse, or numbers longer than its
// full-precision parsing handles; and a text whose root is empty.
void screenJsonText(std::string_view text);
}  // namespace detail

// All or nothing: the object changes only when the whole text was read.
template <class T>
void loadStateFromJSON(T& object, const std::string& text) {
  detail::screenJsonText(text);
  std::istringstream stream(text);
  T loaded = object;
  {
    cereal::JSONInputArchive archive(stream);
    archive(loaded);
  }
  object = std::move(loaded);
}

}  // namespace ruvex
