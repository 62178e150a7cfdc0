#pragma once

// The binary and JSON forms of the two-dimensional vectors: x then y. JSON
// integers that do not fit the component are refused, and a vector is
// replaced only once both components have been read.

#include <cereal/cereal.hpp>

#include "ruvex/archive/ComposablePortableBinaryArchive.h"
#include "ruvex/json/CheckedLoad.h"
#include "util/Vec2.h"

namespace util {

template <class Archive, class T>
void serialize(Archive& archive, Vec2<T>& vector) {
  const auto& members = ruvex::MetaHolder<Vec2<T>>::members;
  if constexpr (Archive::is_loading::value) {
    Vec2<T> loaded;
    ruvex::forEach(members, [&](const auto& member) { ruvex::json::loadMember(archive, member.name, member.ref(loaded)); });
    vector = loaded;
  } else {
    ruvex::forEach(members, [&](const auto& member) { archive(cereal::make_nvp(member.name, member.ref(vector))); });
  }
}

}  // namespace util

#define TALVO_VEC2_ARCHIVES(X, T)                  \
  X(cereal::ComposablePortableBinaryOutputArchive, T) \
  X(cereal::ComposablePortableBinaryInputArchive, T)  \
  X(cereal::JSONOutputArchive, T)                     \
  X(cereal::JSONInputArchive, T)

#define TALVO_VEC2_SERIALIZE_EXTERN(Archive, T) extern template void util::serialize(Archive&, util::Vec2<T>&);
#define TALVO_VEC2_SERIALIZE_EXTERN_ALL(T) TALVO_VEC2_ARCHIVES(TALVO_VEC2_SERIALIZE_EXTERN, T)
TALVO_VEC2_INSTANCES(TALVO_VEC2_SERIALIZE_EXTERN_ALL)
#undef TALVO_VEC2_SERIALIZE_EXTERN_ALL
#undef TALVO_VEC2_SERIALIZE_EXTERN
