#pragma once

#include <cstdint>
#include <stdexcept>
#include <type_traits>

namespace plexa {

// A module id given to a module object: its packets carry it in a 6-bit field,
// and a wider value would silently address another module.
template <class Integer>
std::uint8_t checkedModuleId(Integer moduleId) {
  bool negative = false;
  if constexpr (std::is_signed_v<Integer>) {
    negative = moduleId < 0;
  }
  if (negative || moduleId >= 64) {
    throw std::out_of_range("Bad target ID");
  }
  return static_cast<std::uint8_t>(moduleId);
}

}  // namespace plexa
