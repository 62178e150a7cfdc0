#pragma once

// With the second synaptic current on, the chip needs an odd number of
// reservoir neurons. The model programs a copy of the configuration whose
// reservoir is padded with one or two filler neurons; the readout neurons move
// up by as many places in the memories that hold them after the reservoir.

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "util/tensor/Array.h"
#include "zephin/configuration/ZephinConfiguration.h"

namespace zephin::configuration::detail {

// Pads the configuration in place and returns the number of filler neurons
// added: 0 with synapse 2 off, else 1 or 2.
int applyIsyn2Workaround(ZephinConfiguration& config);

// Regrows a two-dimensional array to the shape; every element keeps its (i, j),
// added rows and columns hold 0, and elements outside a smaller shape go.
template <class ArrayType>
void resizeWeights(ArrayType& weights, const util::tensor::Extents<2>& shape) {
  using Value = typename decltype(weights.values)::value_type;
  std::vector<Value> values(shape[0] * shape[1], Value{});
  const std::uint64_t rows = std::min(weights.dimensions[0], shape[0]);
  const std::uint64_t columns = std::min(weights.dimensions[1], shape[1]);
  for (std::uint64_t i = 0; i < rows; ++i) {
    for (std::uint64_t j = 0; j < columns; ++j) {
      values.at(i * shape[1] + j) = weights.values.at(i * weights.offsets[0] + j * weights.offsets[1]);
    }
  }
  weights.dimensions = shape;
  weights.offsets = {shape[1], 1};
  weights.values = std::move(values);
}

}  // namespace zephin::configuration::detail
