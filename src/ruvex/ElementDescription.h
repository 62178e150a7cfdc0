#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "enumnames/EnumNames.h"
#include "ruvex/Meta.h"
#include "ruvex/StoreRef.h"

namespace ruvex {

enum class ElementStatus : std::int32_t { inserted = 0, removed = 1, listed = 2 };

// What a store tells about one of its elements: in a content report (listed)
// and in the notices to its observers (inserted, removed).
struct ElementDescription {
  StoreRef reference;
  std::string typeName;
  std::string name;
  ElementStatus status = ElementStatus::listed;

  bool operator==(const ElementDescription&) const = default;
};

}  // namespace ruvex

template <>
struct enumnames::EnumNames<ruvex::ElementStatus> {
  using S = ruvex::ElementStatus;
  static constexpr std::array entries{entry(S::inserted, "inserted"), entry(S::removed, "removed"),
                                      entry(S::listed, "listed")};
};

template <>
struct ruvex::MetaHolder<ruvex::ElementDescription> {
  using D = ElementDescription;
  static constexpr auto members =
      std::make_tuple(member("reference", &D::reference), member("typeName", &D::typeName),
                      member("name", &D::name), member("status", &D::status));
};
