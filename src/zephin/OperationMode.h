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
