#pragma once

// The binary and JSON forms of the tensor arrays: the reflected members
// dimensions, offsets and values in this order. Reading goes into a fresh
// array that replaces the target only once it has been read whole and its
// fields agree, so a refused input leaves the target as it was.

#include <cereal/cereal.hpp>
#include <cereal/types/array.hpp>
#include <cereal/types/vector.hpp>

#include "ruvex/archive/ComposablePortableBinaryArchive.h"
#include "ruvex/json/CheckedLoad.h"
#include "util/tensor/Array.h"

namespace util::tensor {

template <class Archive, class T, std::size_t N>
void serialize(Archive& archive, Array<T, N>& array) {
  const auto& members = ruvex::MetaHolder<Array<T, N>>::members;
  if constexpr (Archive::is_loading::value) {
    Array<T, N> loaded;
    ruvex::forEach(members, [&](const auto& member) { ruvex::json::loadMember(archive, member.name, member.ref(loaded)); });
    if (auto problem = describeInconsistency(loaded); !problem.empty()) throw cereal::Exception(problem);
    array = std::move(loaded);
  } else {
    ruvex::forEach(members, [&](const auto& member) { archive(cereal::make_nvp(member.name, member.ref(array))); });
  }
}

}  // namespace util::tensor

#define TALVO_TENSOR_ARRAY_ARCHIVES(X, T, N)       \
  X(cereal::ComposablePortableBinaryOutputArchive, T, N) \
  X(cereal::ComposablePortableBinaryInputArchive, T, N)  \
  X(cereal::JSONOutputArchive, T, N)                     \
  X(cereal::JSONInputArchive, T, N)

#define TALVO_TENSOR_ARRAY_SERIALIZE_EXTERN(Archive, T, N) \
  extern template void util::tensor::serialize(Archive&, util::tensor::Array<T, N>&);
#define TALVO_TENSOR_ARRAY_SERIALIZE_EXTERN_ALL(T, N) \
  TALVO_TENSOR_ARRAY_ARCHIVES(TALVO_TENSOR_ARRAY_SERIALIZE_EXTERN, T, N)
TALVO_TENSOR_ARRAY_INSTANCES(TALVO_TENSOR_ARRAY_SERIALIZE_EXTERN_ALL)
#undef TALVO_TENSOR_ARRAY_SERIALIZE_EXTERN_ALL
#undef TALVO_TENSOR_ARRAY_SERIALIZE_EXTERN
