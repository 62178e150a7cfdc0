#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <tuple>

#include "ruvex/Meta.h"

namespace ruvex {

// The address of one element in one store. The store id is the id of the node
// that holds the store; a report request addresses a whole store and leaves
// objId unset.
struct StoreRef {
  static constexpr std::uint64_t unset = std::numeric_limits<std::uint64_t>::max();

  std::uint64_t storeId = unset;
  std::uint64_t objId = unset;

  bool operator==(const StoreRef&) const = default;

  // "ruvex::StoreRef{ storeId = 1, objId = 0}"
  std::string str() const {
    return "ruvex::StoreRef{ storeId = " + std::to_string(storeId) + ", objId = " + std::to_string(objId) + "}";
  }
};

}  // namespace ruvex

template <>
struct ruvex::MetaHolder<ruvex::StoreRef> {
  static constexpr auto members =
      std::make_tuple(member("storeId", &StoreRef::storeId), member("objId", &StoreRef::objId));
};
