#pragma once

// The ranges that a dvs128 configuration must keep to be sent to the chip.

#include <array>
#include <cstdint>

namespace dvs128 {

// Destinations 9 to 11 are not wired on the chip.
inline constexpr std::array<std::uint8_t, 11> VALID_DESTINATIONS{0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13};
inline constexpr std::array<std::uint8_t, 3> DVS_POOLING_VALUES{1, 2, 4};
inline constexpr std::uint8_t DVS_MIN_ORDINATE = 0, DVS_MAX_ORDINATE = 127;
inline constexpr std::uint8_t DVS_FILTER_FILTER_SIZE_MIN = 0, DVS_FILTER_FILTER_SIZE_MAX = 7;
inline constexpr std::uint8_t DVS_CURRENT_CONTROL_MIN = 0, DVS_CURRENT_CONTROL_MAX = 15;
inline constexpr std::uint8_t DVS_SENSOR_IOUT_MIN = 0, DVS_SENSOR_IOUT_MAX = 63;
inline constexpr std::uint8_t MIN_IIREQBINTERNALDELAY = 0, MAX_IIREQBINTERNALDELAY = 3;
inline constexpr std::uint8_t MIN_OUTREQBDELAY = 0, MAX_OUTREQBDELAY = 3;
inline constexpr std::uint8_t DVS_FILTER_PULSE_TIMING_MIN = 0, DVS_FILTER_PULSE_TIMING_MAX = 63;
inline constexpr std::uint8_t DVS_FILTER_READ_DATA_READY_TIMING_MIN = 0,
                              DVS_FILTER_READ_DATA_READY_TIMING_MAX = 3;
inline constexpr std::uint8_t DVS_FILTER_CLK_SETUP_TIMING_MIN = 0, DVS_FILTER_CLK_SETUP_TIMING_MAX = 63;

}  // namespace dvs128
