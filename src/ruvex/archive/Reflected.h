#pragma once

// cereal's view of a reflected record: its members in reflection order, each
// as a name-value pair named by its reflection name. In a JSON archive every
// member is one key; in the binary archive the members follow one another with
// no names and no separators.

#include <cereal/cereal.hpp>

#include "ruvex/Meta.h"

namespace cereal {

template <class Archive, ruvex::traits::HasMembers T>
void CEREAL_SERIALIZE_FUNCTION_NAME(Archive& ar, T& record) {
  ruvex::forEach(ruvex::MetaHolder<T>::members,
                 [&](const auto& member) { ar(cereal::make_nvp(member.name, member.ref(record))); });
}

}  // namespace cereal
