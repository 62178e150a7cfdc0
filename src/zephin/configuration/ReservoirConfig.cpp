/*
 * Checks the reservoir layer: its size, the shapes of its weight tensors, the fan-out of its
 * neurons, their decays and their alias targets. The row count of the first weight tensor is taken
 * as the number of neurons, and the other sizes are measured against it. A failed check does not
 * stop the rest, so the later helpers also run on tensors whose shape was already found wrong and
 * must guard their own indexing.
 */
#include "zephin/configuration/ReservoirConfig.h"

#include <algorithm>
#include <string>

#include "util/Validators.h"
#include "zephin/configuration/Constants.h"

namespace zephin::configuration {

namespace {

std::string neuronName(std::size_t index, const char* suffix) {
  return "Reservoir neuron " + std::to_string(index) + suffix;
}

// The non-zero weights among the first `columns` entries of a row. A position
// past the stored values (a tensor whose columns or offsets disagree with its
// rows) counts nothing and clears `readable`.
std::int32_t rowFanout(const Weights& weights, std::uint64_t row, std::uint64_t columns, bool& readable) {
  std::int32_t fanout = 0;
  for (std::uint64_t k = 0; k < columns; ++k) {
    std::uint64_t rowStart = 0;
    std::uint64_t position = 0;
    // An offset can be any number, so a product that wrapped around could land on a stored value
    // by chance; overflow is treated like a position past the end. With offsets {100, 1}, row 2
    // and column 5 give position 205.
    if (__builtin_mul_overflow(row, weights.offsets[0], &rowStart) ||
        __builtin_mul_overflow(k, weights.offsets[1], &position) ||
        __builtin_add_overflow(rowStart, position, &position) || position >= weights.values.size()) {
      readable = false;
      continue;
    }
    if (weights.values.at(position) != 0) ++fanout;
  }
  return fanout;
}

bool validateFanout(const ReservoirConfig& config, std::uint64_t neurons, std::ostream& out) {
  // The count comes from the tensor's dimensions and may be far above the chip's limit; the cap
  // bounds the work, so 5000 neurons still scan 1000 rows of 1000 columns.
  const std::uint64_t scanned = std::min(neurons, MAX_FANOUT_SCAN);
  bool valid = true;
  bool readable = true;
  std::int64_t connections = 0;
  for (std::uint64_t row = 0; row < scanned; ++row) {
    // The scan is square: the row count also serves as the number of columns, whatever the
    // tensor's own second dimension says.
    const std::int32_t fanout = rowFanout(config.weights, row, scanned, readable);
    valid &= util::reportIfNotInRange(fanout, MIN_FANOUT, MAX_FANOUT, neuronName(row, " fanout"), out);
    connections += fanout;
  }
  valid &=
      util::reportIfNotInRange(connections, std::int64_t{MIN_RESERVOIR_CONNECTIONS},
                               std::int64_t{MAX_RESERVOIR_CONNECTIONS}, "Reservoir connections count", out);
  if (!readable) {
    // The dimension line names the usual cause; a tensor whose offsets
    // disagree with its dimensions gets a line of its own.
    const std::string inconsistency = util::tensor::describeInconsistency(config.weights);
    if (!inconsistency.empty()) out << "Reservoir weights: " << inconsistency << '\n';
    valid = false;
  }
  return valid;
}

bool validateNeurons(const ReservoirConfig& config, bool synapse2Enable, std::ostream& out) {
  bool valid = true;
  for (std::size_t i = 0; i < config.neurons.size(); ++i) {
    const ReservoirNeuron& neuron = config.neurons[i];
    valid &= util::reportIfNotInRange(neuron.v_mem_decay, MIN_DECAY, MAX_DECAY,
                                      neuronName(i, " membrane potential decay"), out);
    valid &= util::reportIfNotInRange(neuron.i_syn_decay, MIN_DECAY, MAX_DECAY,
                                      neuronName(i, " synapse current decay"), out);
    // The second decay is ignored while synapse 2 is off, so an out-of-range value left there
    // passes.
    if (synapse2Enable) {
      valid &= util::reportIfNotInRange(neuron.i_syn2_decay, MIN_DECAY, MAX_DECAY,
                                        neuronName(i, " synapse current 2 decay"), out);
    }
  }
  return valid;
}

bool validateAliases(const ReservoirConfig& config, std::uint64_t neurons, std::ostream& out) {
  bool valid = true;
  // Counts how many neurons name each one as their target. If neurons 3 and 7 both target 5,
  // targeted[5] reaches 2 and neuron 5 is reported once.
  std::vector<std::uint32_t> targeted(neurons, 0);
  for (std::size_t i = 0; i < config.neurons.size(); ++i) {
    const auto& target = config.neurons[i].alias_target;
    if (!target) continue;
    const std::string name = neuronName(i, " alias target");
    // A self-alias is reported here and not counted, so it does not add to the uniqueness check
    // below.
    if (*target == i) {
      out << name << " must not be itself.\n";
      valid = false;
    } else if (*target < neurons) {
      ++targeted[*target];
    } else {
      // The cast to signed makes the printed bound -1 for a count of 0.
      out << name << " must be in [0," << static_cast<std::int64_t>(neurons) - 1 << "]. Actual: " << *target
          << '\n';
      valid = false;
    }
  }
  for (std::size_t k = 0; k < targeted.size(); ++k) {
    if (targeted[k] >= 2) {
      out << "Reservoir neuron " << k << " must be a unique alias target.\n";
      valid = false;
    }
  }
  return valid;
}

}  // namespace

// Rows of the first weight tensor, not the length of the neurons vector; validate requires the two
// to agree.
std::uint64_t getReservoirNeuronCount(const ReservoirConfig& config) { return config.weights.dimensions[0]; }

bool validate(const ReservoirConfig& config, bool synapse2Enable, std::ostream& out) {
  const std::uint64_t neurons = getReservoirNeuronCount(config);
  bool valid = util::reportIfNotInRange(config.weight_bit_shift, MIN_WEIGHT_BIT_SHIFT, MAX_WEIGHT_BIT_SHIFT,
                                        "Reservoir weight bit shift", out);
  const bool countValid =
      util::reportIfNotInRange(neurons, std::uint64_t{MIN_RESERVOIR_COUNT},
                               std::uint64_t{MAX_RESERVOIR_COUNT}, "Active reservoir neurons", out);
  valid &= countValid;
  if (countValid) {
    valid &= util::reportIfNotEqual(std::uint64_t{config.neurons.size()}, neurons,
                                    "Reservoir neurons configured", out);
  }
  valid &= util::reportIfDimensionNotMatch(config.weights, util::tensor::Extents<2>{neurons, neurons},
                                           "Reservoir weights", out);
  if (synapse2Enable) {
    valid &= util::reportIfDimensionNotMatch(config.syn2_weights, util::tensor::Extents<2>{neurons, neurons},
                                             "Reservoir weights 2", out);
    // A tighter limit than the one above, leaving room for the fillers: 998 neurons get 1 and 997
    // get 2, both giving 999, while 999 would get 2 and exceed the chip's 1000.
    valid &= util::reportIfNotInRange(neurons, std::uint64_t{MIN_RESERVOIR_COUNT},
                                      std::uint64_t{MAX_RESERVOIR_COUNT_WITH_ISYN2},
                                      "With Isyn2, active reservoir neurons", out);
  }
  valid &= validateFanout(config, neurons, out);
  valid &= validateNeurons(config, synapse2Enable, out);
  // Alias targets may hold anything while aliasing is off.
  if (config.aliasing) valid &= validateAliases(config, neurons, out);
  return valid;
}

}  // namespace zephin::configuration
