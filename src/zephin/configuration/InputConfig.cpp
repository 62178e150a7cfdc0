/*
 * Takes the size of the input layer from the shape of its first weight tensor and checks that size
 * against the chip and the reservoir. No separate count is stored, so resizing the weights changes
 * the number of active inputs.
 */
#include "zephin/configuration/InputConfig.h"

#include <array>

#include "util/Validators.h"
#include "zephin/configuration/Constants.h"

namespace zephin::configuration {

std::uint64_t getInputNeuronCount(const InputConfig& config) { return config.weights.dimensions[0]; }

std::uint64_t getInputExpansionNeuronCount(const InputConfig& config) { return config.weights.dimensions[1]; }

bool validate(const InputConfig& config, std::uint64_t reservoirNeuronCount, bool synapse2Enable,
              std::ostream& out) {
  const std::uint64_t inputs = getInputNeuronCount(config);
  const std::uint64_t expansion = getInputExpansionNeuronCount(config);
  bool valid = util::reportIfNotInRange(config.weight_bit_shift, MIN_WEIGHT_BIT_SHIFT, MAX_WEIGHT_BIT_SHIFT,
                                        "Input weight bit shift", out);
  valid &= util::reportIfNotInRange(inputs, std::uint64_t{MIN_INPUT_COUNT}, std::uint64_t{MAX_INPUT_COUNT},
                                    "Active input neurons", out);
  // The upper bound is the reservoir size, because a column stands for a reservoir neuron.
  valid &= util::reportIfNotInRange(expansion, std::uint64_t{1}, reservoirNeuronCount,
                                    "Active input expansion neurons", out);
  // The second tensor must have the shape of the first, but only with synapse 2 on; otherwise its
  // shape is ignored.
  if (synapse2Enable) {
    valid &= util::reportIfDimensionNotMatch(config.syn2_weights, util::tensor::Extents<2>{inputs, expansion},
                                             "Input layer weights 2", out);
  }
  return valid;
}

}  // namespace zephin::configuration
