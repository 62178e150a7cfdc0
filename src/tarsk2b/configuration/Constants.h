/*
 * Holds the limits as compile-time values for the configuration validators to compare fields with.
 * Numeric limits come as pairs of minimum and maximum with both ends allowed, while strides and
 * poolings are explicit sets because values between their members are not accepted. Being inline
 * constexpr, each constant can be included by several source files and still have a single
 * definition.
 */
#pragma once

// The ranges that a tarsk2b configuration must keep to be sent to the chip.

#include <array>
#include <cstdint>

namespace tarsk2b {

// A set, not a range: 3 lies between 1 and 8 but is not a member.
inline constexpr std::array<std::uint8_t, 4> CNN_STRIDE_VALUES{1, 2, 4, 8};
inline constexpr std::uint8_t CNN_MIN_PADDING = 0, CNN_MAX_PADDING = 7;
inline constexpr std::uint8_t CNN_MIN_KERNEL_SIZE = 1, CNN_MAX_KERNEL_SIZE = 16;
inline constexpr std::uint16_t CNN_MIN_FEATURE_NUMBER = 1, CNN_MAX_FEATURE_NUMBER = 1024;
// A sensor window over ordinates 0 to 127 with pooling 1 is 128 wide, which is just this maximum.
inline constexpr std::uint8_t CNN_MIN_INPUT_FEATURE_SIZE = 1, CNN_MAX_INPUT_FEATURE_SIZE = 128;
inline constexpr std::uint8_t CNN_MIN_OUTPUT_FEATURE_SIZE = 1, CNN_MAX_OUTPUT_FEATURE_SIZE = 64;
// A shift within these bounds can still fail later, because the whole shifted range must end by
// 1023: shift 1020 with 8 features ends at 1027.
inline constexpr std::uint16_t CNN_DESTINATION_MIN_FEATURE_SHIFT = 0,
                               CNN_DESTINATION_MAX_FEATURE_SHIFT = 1023;
inline constexpr std::array<std::uint8_t, 4> CNN_POOLING_VALUES{1, 2, 4, 8};
// The two thresholds split the int16 range at zero and both accept 0, so for an int16 value this
// pair rejects just the negative ones.
inline constexpr std::int16_t CNN_MIN_HIGH_THRESHOLD = 0, CNN_MAX_HIGH_THRESHOLD = 32767;
inline constexpr std::int16_t CNN_MIN_LOW_THRESHOLD = -32768, CNN_MAX_LOW_THRESHOLD = 0;
inline constexpr std::uint8_t DVS_MIN_ORDINATE = 0, DVS_MAX_ORDINATE = 127;
// Unlike the CNN pooling set, this one stops at 4.
inline constexpr std::array<std::uint8_t, 3> DVS_POOLING_VALUES{1, 2, 4};
inline constexpr std::uint8_t MIN_INPUT_ADDRESS_INTERPRETATION_MODE = 0,
                              MAX_INPUT_ADDRESS_INTERPRETATION_MODE = 3;
inline constexpr std::uint8_t MIN_P2S_INPUT_MODE = 0, MAX_P2S_INPUT_MODE = 3;
inline constexpr std::uint8_t MIN_DVS_FILTER_SIZE = 0, MAX_DVS_FILTER_SIZE = 7;
inline constexpr std::uint8_t DVS_FILTER_MONITOR_TAG_MIN = 0, DVS_FILTER_MONITOR_TAG_MAX = 15;
inline constexpr std::uint8_t MIN_DIG_SENSOR_TEST = 0, MAX_DIG_SENSOR_TEST = 15;
inline constexpr std::uint8_t CNN_BIST_READ_TIMING_MIN = 0, CNN_BIST_READ_TIMING_MAX = 3;
inline constexpr std::uint8_t DVS_FILTER_PULSE_TIMING_MIN = 0, DVS_FILTER_PULSE_TIMING_MAX = 63;
inline constexpr std::uint8_t DVS_FILTER_READ_DATA_READY_TIMING_MIN = 0,
                              DVS_FILTER_READ_DATA_READY_TIMING_MAX = 3;
inline constexpr std::uint8_t DVS_FILTER_CLK_SETUP_TIMING_MIN = 0, DVS_FILTER_CLK_SETUP_TIMING_MAX = 63;
inline constexpr std::uint8_t MIN_NEURON_CLOCK_DELAY = 0, MAX_NEURON_CLOCK_DELAY = 7;
inline constexpr std::uint8_t MIN_NEURON_RESET_DELAY = 0, MAX_NEURON_RESET_DELAY = 7;
inline constexpr std::uint8_t MIN_SRAM_TIMING_CLOCK_PULSE = 0, MAX_SRAM_TIMING_CLOCK_PULSE = 63;
inline constexpr std::uint8_t MIN_SRAM_TIMING_CLOCK_SETUP = 0, MAX_SRAM_TIMING_CLOCK_SETUP = 63;
inline constexpr std::uint8_t MIN_SRAM_TIMING_MACRO_READ = 0, MAX_SRAM_TIMING_MACRO_READ = 3;
inline constexpr std::uint8_t DVS_CURRENT_CONTROL_MIN = 0, DVS_CURRENT_CONTROL_MAX = 15;
inline constexpr std::uint8_t DVS_SENSOR_IOUT_MIN = 0, DVS_SENSOR_IOUT_MAX = 63;
inline constexpr std::uint8_t IN_INTERFACE_HANDSHAKE_DELAY_MIN = 0, IN_INTERFACE_HANDSHAKE_DELAY_MAX = 7;
inline constexpr std::uint8_t IN_INTERFACE_SYNC_DECODER_DELAY_MIN = 0,
                              IN_INTERFACE_SYNC_DECODER_DELAY_MAX = 7;
// Starts at 1, so a channel count of 0 is rejected.
inline constexpr std::uint8_t IN_INTERFACE_OUT_CHANNEL_NUM_MIN = 1, IN_INTERFACE_OUT_CHANNEL_NUM_MAX = 3;

}  // namespace tarsk2b
