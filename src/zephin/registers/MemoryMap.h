#pragma once

// The zephin chip's registers and memories as the host programs and reads them.
// Memories that hold reservoir and readout neurons index them in one range:
// reservoir neuron i at i, readout neuron k at the reservoir count plus k.

#include <cstdint>

namespace zephin::registers {

// Register numbers.
inline constexpr std::uint8_t CONTROL = 1;
inline constexpr std::uint8_t NETWORK_SIZE = 2;
inline constexpr std::uint8_t TIME_RESOLUTION = 3;
inline constexpr std::uint8_t POWER_FEATURES = 4;
inline constexpr std::uint8_t POWER_INPUT_READOUT = 5;
inline constexpr std::uint8_t POWER_CONNECTIONS = 6;
inline constexpr std::uint8_t POWER_SYNAPSE2 = 7;
inline constexpr std::uint8_t INTERRUPT = 8;
// Writing TRIGGER_PROCESSING_VALUE here starts a processing step.
inline constexpr std::uint8_t TRIGGER = 9;
inline constexpr std::uint32_t TRIGGER_PROCESSING_VALUE = 16;
// The chip's version answer.
inline constexpr std::uint8_t VERSION = 0;
inline constexpr std::uint8_t FIRST_INPUT_REGISTER = 12;
inline constexpr std::uint8_t LAST_INPUT_REGISTER = 15;
inline constexpr std::uint8_t MONITOR_01 = 0x16;
inline constexpr std::uint8_t MONITOR_23 = 0x17;
inline constexpr std::uint8_t DEBUG_CONTROL = 0x18;

// Memory bases; an entry's address is base + index.
inline constexpr std::uint32_t INPUT_WEIGHT = 256;
inline constexpr std::uint32_t INPUT_WEIGHT2 = 16256;
inline constexpr std::uint32_t ISYN = 32256;
inline constexpr std::uint32_t ISYN2 = 33264;
inline constexpr std::uint32_t VMEM = 34264;
inline constexpr std::uint32_t ISYN_DECAY = 35272;
inline constexpr std::uint32_t ISYN2_DECAY = 36280;
inline constexpr std::uint32_t VMEM_DECAY = 37280;
inline constexpr std::uint32_t THRESHOLD = 38288;
inline constexpr std::uint32_t ALIAS_FLAG = 39296;
inline constexpr std::uint32_t ALIAS_TARGET = 40296;
inline constexpr std::uint32_t SPIKE = 41296;
inline constexpr std::uint32_t CONNECTION_COUNT = 42296;
inline constexpr std::uint32_t CONNECTION_TARGET = 43296;
inline constexpr std::uint32_t CONNECTION_WEIGHT = 75296;
inline constexpr std::uint32_t CONNECTION_WEIGHT2 = 107296;
inline constexpr std::uint32_t READOUT_WEIGHT = 139296;
// The end of the readout weight memory, the last region.
inline constexpr std::uint32_t MEMORY_END = 147296;

// The ends of the regions whose values are read back as words narrower than
// 32 bits (see the chip I/O module).
inline constexpr std::uint32_t INPUT_WEIGHTS_END = ISYN;
inline constexpr std::uint32_t VMEM_END = ISYN_DECAY;
inline constexpr std::uint32_t THRESHOLD_END = ALIAS_FLAG;
inline constexpr std::uint32_t SPIKE_END = CONNECTION_COUNT;

}  // namespace zephin::registers
