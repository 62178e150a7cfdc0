#pragma once

// The limits of the tarsk chip design that the validation of both twin
// families reads: value ranges of the configuration members, the memories of
// the nine CNN layers and the output size of a convolution.

#include <array>
#include <cstdint>

namespace tarsk {

inline constexpr std::array<std::uint8_t, 4> CNN_STRIDE_VALUES{1, 2, 4, 8};
inline constexpr std::uint8_t CNN_MIN_PADDING = 0;
inline constexpr std::uint8_t CNN_MAX_PADDING = 7;
inline constexpr std::uint8_t CNN_MIN_KERNEL_SIZE = 1;
inline constexpr std::uint8_t CNN_MAX_KERNEL_SIZE = 16;
inline constexpr std::uint16_t CNN_MIN_FEATURE_NUMBER = 1;
inline constexpr std::uint16_t CNN_MAX_FEATURE_NUMBER = 1024;
inline constexpr std::uint8_t CNN_MIN_INPUT_FEATURE_SIZE = 1;
inline constexpr std::uint8_t CNN_MAX_INPUT_FEATURE_SIZE = 128;
inline constexpr std::uint8_t CNN_MIN_OUTPUT_FEATURE_SIZE = 1;
inline constexpr std::uint8_t CNN_MAX_OUTPUT_FEATURE_SIZE = 64;
inline constexpr std::uint16_t CNN_DESTINATION_MIN_FEATURE_SHIFT = 0;
inline constexpr std::uint16_t CNN_DESTINATION_MAX_FEATURE_SHIFT = 1023;
inline constexpr std::array<std::uint8_t, 4> CNN_POOLING_VALUES{1, 2, 4, 8};
inline constexpr std::int16_t CNN_MIN_HIGH_THRESHOLD = 0;
inline constexpr std::int16_t CNN_MAX_HIGH_THRESHOLD = 32767;
inline constexpr std::int16_t CNN_MIN_LOW_THRESHOLD = -32768;
inline constexpr std::int16_t CNN_MAX_LOW_THRESHOLD = 0;
inline constexpr std::uint8_t DVS_MIN_ORDINATE = 0;
inline constexpr std::uint8_t DVS_MAX_ORDINATE = 127;
inline constexpr std::array<std::uint8_t, 3> DVS_POOLING_VALUES{1, 2, 4};
inline constexpr std::uint8_t DVS_CURRENT_CONTROL_MIN = 0;
inline constexpr std::uint8_t DVS_CURRENT_CONTROL_MAX = 15;
inline constexpr std::uint8_t MAX_INPUT_ADDRESS_INTERPRETATION_MODE = 3;
// Destinations of the CNN and sensor layers name a CNN layer.
inline constexpr std::uint8_t MIN_DESTINATION_LAYER = 0;
inline constexpr std::uint8_t MAX_DESTINATION_LAYER = 8;

// Words of weight memory and of neuron memory of CNN layer 0 to 8; a layer
// above 8 raises std::out_of_range.
std::uint64_t getMaximumWeightMemory(std::uint8_t layer);
std::uint64_t getMaximumNeuronMemory(std::uint8_t layer);

// (input - kernel + 2 * padding) / stride + 1 in signed 32-bit arithmetic,
// the division truncating toward zero. The stride must be at least 1.
int getOutputSize(std::uint16_t input, std::uint8_t kernel, std::uint8_t padding, std::uint8_t stride);

}  // namespace tarsk
