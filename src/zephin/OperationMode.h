#pragma once

// The run mode of a zephin chip.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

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

// The value of the chip module's mode word. Stored state and Python keep any
// number of the enumeration; one that names no mode is refused here, before
// the chip would run in a mode nobody chose.
inline std::uint16_t operationModeWord(OperationMode mode) {
  const auto number = static_cast<std::uint16_t>(mode);
  if (!enumnames::enumName(mode).empty()) return number;
  std::string modes;
  for (const auto& entry : enumnames::entries<OperationMode>()) {
    modes += (modes.empty() ? "" : ", ") + std::string(entry.name) + " " +
             std::to_string(static_cast<std::uint16_t>(entry.value));
  }
  throw std::invalid_argument("Operation mode " + std::to_string(number) +
                              " names no mode of the chip: " + modes);
}

}  // namespace zephin
