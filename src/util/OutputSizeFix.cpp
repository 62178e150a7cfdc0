/*
 * Works out one axis's output size from the layer's geometry and writes the first advice that
 * applies: kernel too large, output too wide, or the size to set.
 */
#include "util/OutputSizeFix.h"

#include <string>

namespace util {

void reportOutputSizeFix(const ConvolutionGeometry& geometry, char axis, std::uint64_t layer,
                         std::ostream& out) {
  const bool onX = axis == 'x';
  const std::int64_t input = onX ? geometry.inputSize.x : geometry.inputSize.y;
  const std::int64_t padding = onX ? geometry.padding.x : geometry.padding.y;
  const std::int64_t stride = onX ? geometry.stride.x : geometry.stride.y;
  const std::int64_t kernel = geometry.kernelSize;
  if (stride == 0) return;
  const std::string at = "cnn_layers[" + std::to_string(layer) + "].dimensions.";
  const std::string inputOrPadding = "input_shape.size." + std::string(1, axis) + " or padding." + axis;
  // Widened operands keep this from wrapping at 255: 200 + 2 x 40 gives 280.
  const std::int64_t paddedInput = input + 2 * padding;
  // Must precede the division, which truncates toward zero: padded input 3, kernel 4, stride 2
  // would give 1 instead of 0.
  if (kernel > paddedInput) {
    out << "\tThe kernel is larger than the padded input (" << input << " + 2 x " << padding << "): lower "
        << at << "kernel_size to at most " << paddedInput << ", or raise its " << inputOrPadding << '\n';
    return;
  }
  // The numerator is not negative here, so truncation equals floor: (30 - 3) / 2 + 1 = 14.
  const std::int64_t expected = (paddedInput - kernel) / stride + 1;
  if (expected > geometry.maxOutputSize) {
    out << "\tThe output would be " << expected << " wide, more than " << geometry.maxOutputSize << ": raise "
        << at << "stride." << axis << " or kernel_size, or lower its " << inputOrPadding << '\n';
    return;
  }
  out << "\tSet " << at << "output_shape.size." << axis << " to " << expected
      << ", or change its input_shape.size." << axis << ", padding." << axis << ", stride." << axis
      << " or kernel_size\n";
}

}  // namespace util
