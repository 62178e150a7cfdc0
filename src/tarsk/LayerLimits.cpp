/*
 * Looks up memory sizes in two nine-entry tables indexed by layer number, and computes convolution
 * output sizes.
 */
#include "tarsk/LayerLimits.h"

namespace tarsk {

namespace {
constexpr std::array<std::uint64_t, 9> weightMemory{16384, 16384, 16384, 32768, 32768,
                                                    65536, 65536, 16384, 16384};
constexpr std::array<std::uint64_t, 9> neuronMemory{65536, 65536, 65536, 32768, 32768,
                                                    16384, 16384, 16384, 16384};
}  // namespace

std::uint64_t getMaximumWeightMemory(std::uint8_t layer) { return weightMemory.at(layer); }

std::uint64_t getMaximumNeuronMemory(std::uint8_t layer) { return neuronMemory.at(layer); }

int getOutputSize(std::uint16_t input, std::uint8_t kernel, std::uint8_t padding, std::uint8_t stride) {
  // Input 64, kernel 3, padding 1, stride 2 give 63 / 2 + 1 = 32. An oversized kernel can give
  // zero or less: 1, 4, 0, 1 give -2.
  return (int{input} - int{kernel} + 2 * int{padding}) / int{stride} + 1;
}

}  // namespace tarsk
