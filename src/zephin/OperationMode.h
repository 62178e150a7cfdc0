#pragma once

// The run mode of a zephin chip.

#include <array>
#include <cstdint>

#include "enumnames/EnumNames.h"

namespace zephin {

enum class OperationMode : std::uint16_t {
  Manual = 0,
  AcceleratedTime = 1,
  RealTime = 2,
};

}  // namespace zephin

template <>
struct enumnames::EnumNames<zephin::OperationMode> {
  static constexpr std::array entries{
      enumnames::entry(zephin::OperationMode::Manual, "Manual"),
      enumnames::entry(zephin::OperationMode::AcceleratedTime, "AcceleratedTime"),
      enumnames::entry(zephin::OperationMode::RealTime, "RealTime")};
};

namespace zephin {

// The value of the chip module's mode word: the enumeration's number as it
// stands. Stored state and Python keep any number of it, and every one fits
// the 16-bit word; the chip's control register sets its own bit from the same
// number.
inline std::uint16_t operationModeWord(OperationMode mode) noexcept {
  return static_cast<std::uint16_t>(mode);
}

}  // namespace zephin
