#pragma once

// The JSON state of reflected values: one object whose single key "value0"
// holds one key per member, the reflection name, in reflection order.

#include <cereal/archives/json.hpp>

#include <sstream>
#include <string>

#include "ruvex/Serialization.h"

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

// All or nothing: the object changes only when the whole text was read.
template <class T>
void loadStateFromJSON(T& object, const std::string& text) {
  std::istringstream stream(text);
  T loaded = object;
  {
    cereal::JSONInputArchive archive(stream);
    archive(loaded);
  }
  object = std::move(loaded);
}

}  // namespace ruvex
