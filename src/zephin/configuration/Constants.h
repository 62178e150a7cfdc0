#pragma once

// The limits of a zephin chip that validation checks a configuration against.

#include <array>
#include <cstdint>

namespace zephin {

inline constexpr std::int32_t MIN_INPUT_COUNT = 1;
inline constexpr std::int32_t MAX_INPUT_COUNT = 16;
inline constexpr std::int32_t MIN_RESERVOIR_COUNT = 1;
inline constexpr std::int32_t MAX_RESERVOIR_COUNT = 1000;
inline constexpr std::int32_t MIN_OUTPUT_COUNT = 1;
inline constexpr std::int32_t MAX_OUTPUT_COUNT = 8;
inline constexpr std::uint8_t MIN_WEIGHT_BIT_SHIFT = 0;
inline constexpr std::uint8_t MAX_WEIGHT_BIT_SHIFT = 7;
inline constexpr std::uint8_t MIN_DECAY = 0;
inline constexpr std::uint8_t MAX_DECAY = 15;
inline constexpr std::int32_t MIN_FANOUT = 0;
inline constexpr std::int32_t MAX_FANOUT = 63;
inline constexpr std::int32_t MIN_RESERVOIR_CONNECTIONS = 0;
inline constexpr std::int32_t MAX_RESERVOIR_CONNECTIONS = 32000;
inline constexpr std::uint16_t MIN_MONITOR_VALUE = 0;
inline constexpr std::uint16_t MAX_MONITOR_VALUE = 4095;
inline constexpr std::array<std::uint8_t, 2> INPUT_SELECT_VALUES{0, 1};

// With the second synaptic current the chip needs room for up to two filler
// neurons after the reservoir.
inline constexpr std::int32_t MAX_RESERVOIR_COUNT_WITH_ISYN2 = 998;
// The fan-out count looks at no more rows and columns than the chip has neurons.
inline constexpr std::uint64_t MAX_FANOUT_SCAN = 1000;

}  // namespace zephin
