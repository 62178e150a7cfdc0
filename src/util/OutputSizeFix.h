#pragma once

// The line that a convolution layer's report adds under a failed output-size
// check: it names the layer's fields that make
// floor((input + 2 x padding - kernel) / stride) + 1 equal the output size set.
// The names are the ones Python shows for the layer
// (cnn_layers[i].dimensions...), the same in every chip family that has the
// check.

#include <cstdint>
#include <ostream>

#include "util/Vec2.h"

namespace util {

// A layer's geometry as its configuration sets it, and the widest output its
// chip takes.
struct ConvolutionGeometry {
  Vec2<std::uint8_t> inputSize;
  Vec2<std::uint8_t> padding;
  Vec2<std::uint8_t> stride;
  std::uint8_t kernelSize;
  std::int64_t maxOutputSize;
};

// Writes one tab-indented line for the axis ('x' or 'y'): the output size to
// set, or, where no output size can be set (a kernel larger than the padded
// input, an output wider than maxOutputSize), the kernel, stride, input size
// or padding to change. Meant for geometry whose range checks passed; a
// stride of 0 has no output size, so it writes nothing then.
void reportOutputSizeFix(const ConvolutionGeometry& geometry, char axis, std::uint64_t layer,
                         std::ostream& out);

}  // namespace util
