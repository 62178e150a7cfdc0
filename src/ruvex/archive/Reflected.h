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

namespace ruvex::traits {

namespace formprobe {
// An archive of no library: only a form declared with the type itself (found
// next to the type by argument-dependent lookup, or a member function) takes
// it, never the member-wise form below.
struct ProbeArchive {};
void serialize() = delete;
void save() = delete;

template <class T>
concept HasOwnForm = requires(ProbeArchive& archive, T& value) {
  serialize(archive, value);
}
|| requires(ProbeArchive& archive, const T& value) { save(archive, value); }
|| requires(ProbeArchive& archive, T& value) { value.serialize(archive); }
|| requires(ProbeArchive& archive, const T& value) { value.save(archive); };
}  // namespace formprobe

// A record whose binary and JSON forms are its members in reflection order.
template <class T>
concept MemberwiseForm = std::is_class_v<T> && HasMembers<T> && !formprobe::HasOwnForm<T>;

}  // namespace ruvex::traits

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
