#pragma once

// cereal's view of a reflected record: its members in reflection order, each
// as a name-value pair named by its reflection name. In a JSON archive every
// member is one key; in the binary archive the members follow one another with
// no names and no separators.

#include <cereal/cereal.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "ruvex/Meta.h"

namespace cereal {

class JSONInputArchive;

namespace detail {

// JSON numbers are read wide and checked: a value that does not fit its member
// is refused with the member's name instead of being cut to fit.
template <class Value, class Archive, class Member, class Record>
void loadCheckedInteger(Archive& ar, const Member& member, Record& record) {
  using Wide = std::conditional_t<std::is_signed_v<Value>, std::int64_t, std::uint64_t>;
  Wide wide{};
  ar(make_nvp(member.name, wide));
  if (wide < static_cast<Wide>(std::numeric_limits<Value>::min()) ||
      wide > static_cast<Wide>(std::numeric_limits<Value>::max())) {
    throw Exception("JSON value " + std::to_string(wide) + " of \"" + member.name + "\" is out of range [" +
                    std::to_string(+std::numeric_limits<Value>::min()) + "," +
                    std::to_string(+std::numeric_limits<Value>::max()) + "]");
  }
  member.ref(record) = static_cast<Value>(wide);
}

}  // namespace detail

template <class Archive, ruvex::traits::HasMembers T>
void CEREAL_SERIALIZE_FUNCTION_NAME(Archive& ar, T& record) {
  ruvex::forEach(ruvex::MetaHolder<T>::members, [&](const auto& member) {
    using Value = typename std::remove_cvref_t<decltype(member)>::value_type;
    if constexpr (std::is_same_v<Archive, JSONInputArchive> && std::is_integral_v<Value> &&
                  !std::is_same_v<Value, bool>) {
      detail::loadCheckedInteger<Value>(ar, member, record);
    } else {
      ar(make_nvp(member.name, member.ref(record)));
    }
  });
}

}  // namespace cereal
