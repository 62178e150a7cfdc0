#pragma once

#include <cstdint>

#include "util/tensor/Array.h"

namespace zephin::configuration {

// A weight matrix: row = source, column = target.
using Weights = util::tensor::Array<std::int8_t, 2>;

// The weight matrices of a fresh configuration: 1 x 1 holding 0.
inline Weights defaultWeights() { return Weights(1, 1); }

}  // namespace zephin::configuration
