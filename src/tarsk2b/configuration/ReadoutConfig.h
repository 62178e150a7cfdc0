/*
 * Holds the readout layer's settings with defaults that pass validation, together with its
 * equality and its reflection table.
 */
#pragma once

// The readout layer of a tarsk2b chip.

#include <cstdint>
#include <ostream>

#include "ruvex/Meta.h"

namespace tarsk2b::configuration {

struct ReadoutConfig {
  std::uint16_t threshold = 0;
  bool lowPassFilterDisable = false;
  bool lowPassFilter32Not16 = true;
  // A mode number from 0 to 3; the same limits apply to p2sInputSelection.
  std::uint8_t inputAddressInterpretation = 0;
  bool bypassEnable = false;
  std::uint8_t p2sInputSelection = 0;
  friend bool operator==(const ReadoutConfig&, const ReadoutConfig&) = default;
};

bool validate(const ReadoutConfig& config, std::ostream& out);

}  // namespace tarsk2b::configuration

// Pairs text names with member pointers, so a field added to the struct stays unseen by reflection
// until it is listed here.
template <>
struct ruvex::MetaHolder<tarsk2b::configuration::ReadoutConfig> {
  using T = tarsk2b::configuration::ReadoutConfig;
  static constexpr auto members = std::make_tuple(
      member("threshold", &T::threshold), member("lowPassFilterDisable", &T::lowPassFilterDisable),
      member("lowPassFilter32Not16", &T::lowPassFilter32Not16),
      member("inputAddressInterpretation", &T::inputAddressInterpretation),
      member("bypassEnable", &T::bypassEnable), member("p2sInputSelection", &T::p2sInputSelection));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
