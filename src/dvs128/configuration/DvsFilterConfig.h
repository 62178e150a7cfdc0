#pragma once

// The pixel filter block of the dvs128 chip.

#include <cstdint>
#include <ostream>

#include "ruvex/Meta.h"
#include "util/Vec2.h"

namespace dvs128::configuration {

struct DvsFilterConfig {
  bool filterBypass = true;
  // Spelt so in every stored configuration and in the JSON key.
  std::uint16_t threashold = 5;
  util::Vec2<std::uint8_t> filterSize{1, 1};
  friend bool operator==(const DvsFilterConfig&, const DvsFilterConfig&) = default;
};

bool validate(const DvsFilterConfig& config, std::ostream& out);

}  // namespace dvs128::configuration

template <>
struct ruvex::MetaHolder<dvs128::configuration::DvsFilterConfig> {
  using T = dvs128::configuration::DvsFilterConfig;
  static constexpr auto members =
      std::make_tuple(member("filterBypass", &T::filterBypass), member("threashold", &T::threashold),
                      member("filterSize", &T::filterSize));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
