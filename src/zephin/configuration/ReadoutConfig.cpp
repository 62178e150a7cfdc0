/*
 * Checks the readout layer, whose number of output neurons is the column count of its weight
 * tensor. The per-neuron settings sit in a separate vector, so validation also ties its length to
 * that count and the tensor's rows to the reservoir size. Checks keep running after a failure,
 * which lets one call report several problems.
 */
#include "zephin/configuration/ReadoutConfig.h"

#include <string>

#include "util/Validators.h"
#include "zephin/configuration/Constants.h"

namespace zephin::configuration {

namespace {

std::string neuronName(std::size_t index, const char* suffix) {
  return "Output neuron " + std::to_string(index) + suffix;
}

}  // namespace

std::uint64_t getOutputNeuronCount(const ReadoutConfig& config) { return config.weights.dimensions[1]; }

bool validate(const ReadoutConfig& config, std::uint64_t reservoirNeuronCount, std::ostream& out) {
  const std::uint64_t outputs = getOutputNeuronCount(config);
  bool valid = util::reportIfNotInRange(config.weight_bit_shift, MIN_WEIGHT_BIT_SHIFT, MAX_WEIGHT_BIT_SHIFT,
                                        "Output weight bit shift", out);
  const bool countValid =
      util::reportIfNotInRange(outputs, std::uint64_t{MIN_OUTPUT_COUNT}, std::uint64_t{MAX_OUTPUT_COUNT},
                               "Active output neurons", out);
  valid &= countValid;
  // The vector's length is compared only with a count the chip can hold; an out-of-range count has
  // already been reported.
  if (countValid) {
    valid &= util::reportIfNotEqual(std::uint64_t{config.neurons.size()}, outputs,
                                    "Output neurons configured", out);
  }
  valid &= util::reportIfDimensionNotMatch(
      config.weights, util::tensor::Extents<2>{reservoirNeuronCount, outputs}, "Output weights", out);
  // Runs over the configured neurons, not the output count, so the index stays in bounds when the
  // two differ.
  for (std::size_t i = 0; i < config.neurons.size(); ++i) {
    valid &= util::reportIfNotInRange(config.neurons[i].v_mem_decay, MIN_DECAY, MAX_DECAY,
                                      neuronName(i, " membrane potential decay"), out);
    valid &= util::reportIfNotInRange(config.neurons[i].i_syn_decay, MIN_DECAY, MAX_DECAY,
                                      neuronName(i, " synapse current decay"), out);
  }
  // Output neurons 2k and 2k+1 share one threshold on the chip.
  for (std::size_t j = 1; j < config.neurons.size(); j += 2) {
    // With three neurons only 0 and 1 are compared; neuron 2 has no partner and may hold any
    // threshold.
    if (config.neurons[j].threshold != config.neurons[j - 1].threshold) {
      out << "Output neuron " << j << " threshold must be equal to output neuron " << j - 1 << '\n';
      valid = false;
    }
  }
  return valid;
}

}  // namespace zephin::configuration
