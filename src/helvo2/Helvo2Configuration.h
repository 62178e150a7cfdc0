#pragma once

// The configuration of a whole helvo2 board: one chip record per chip, one to
// four; chip i configures the chip at position i.

#include <cstdint>
#include <ostream>
#include <vector>

#include "helvo2/Helvo2Chip.h"
#include "ruvex/Meta.h"

namespace helvo2 {

struct Helvo2Configuration {
  std::vector<Helvo2Chip> chips = std::vector<Helvo2Chip>(1);

  // Appends default chips up to min(count, 4); never removes chips.
  void setNumberOfChips(std::uint32_t count);
  // Every chip validated with its index; true for no chips.
  bool validate(std::ostream& out) const;

  bool operator==(const Helvo2Configuration&) const = default;
};

}  // namespace helvo2

template <>
struct ruvex::MetaHolder<helvo2::Helvo2Configuration> {
  using T = helvo2::Helvo2Configuration;
  static constexpr auto members = std::make_tuple(member("chips", &T::chips));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
