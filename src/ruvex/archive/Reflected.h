#pragma once

// cereal's view of a reflected record: its members in reflection order, each
// as a name-value pair named by its reflection name. In a JSON archive every
// member is one key; in the binary archive the members follow one another with
// no names and no separators.

#include <cereal/cereal.hpp>

#include <type_traits>

#include "ruvex/Meta.h"

namespace cereal {

class JSONInputArchive;

}  // namespace cereal

namespace ruvex::json {
// Defined in ruvex/json/CheckedLoad.h, which every unit that reads JSON includes.
template <class Archive, class V>
void loadMember(Archive& archive, const char* key, V& value);
}  // namespace ruvex::json

namespace cereal {

template <class Archive, ruvex::traits::HasMembers T>
void CEREAL_SERIALIZE_FUNCTION_NAME(Archive& ar, T& record) {
  ruvex::forEach(ruvex::MetaHolder<T>::members, [&](const auto& member) {
    if constexpr (std::is_same_v<Archive, JSONInputArchive>) {
      // JSON numbers are checked against their member instead of cut to fit.
      ruvex::json::loadMember(ar, member.name, member.ref(record));
    } else {
      ar(make_nvp(member.name, member.ref(record)));
    }
  });
}

}  // namespace cereal
