/*
 * Holds the readout settings as plain values, with the weights in one tensor and the thresholds
 * and decays in a vector with an entry per output neuron. Nothing here keeps the two in step when
 * one is edited; validate is where a mismatch is found. The ruvex holders at the end list the
 * fields by name.
 */
#pragma once

// The readout layer of a zephin chip: up to 8 output neurons.

#include <cstdint>
#include <ostream>
#include <vector>

#include "ruvex/Meta.h"
#include "zephin/configuration/Weights.h"

namespace zephin::configuration {

struct OutputNeuron {
  // Output neurons 2k and 2k+1 share one threshold on the chip.
  std::int16_t threshold = 0;
  // Both decays must lie in 0 to 15 to pass validate.
  std::uint8_t v_mem_decay = 0;
  std::uint8_t i_syn_decay = 0;
  friend bool operator==(const OutputNeuron&, const OutputNeuron&) = default;
};

struct ReadoutConfig {
  // Valid from 0 to 7.
  std::uint8_t weight_bit_shift = 0;
  // Row = reservoir neuron, column = output neuron.
  Weights weights = defaultWeights();
  // Must have as many entries as weights has columns.
  std::vector<OutputNeuron> neurons{OutputNeuron{}};
  friend bool operator==(const ReadoutConfig&, const ReadoutConfig&) = default;
};

// Active output neurons.
std::uint64_t getOutputNeuronCount(const ReadoutConfig& config);

// Returns false if any check fails; reservoirNeuronCount is the number of rows the weights must
// have.
bool validate(const ReadoutConfig& config, std::uint64_t reservoirNeuronCount, std::ostream& out);

}  // namespace zephin::configuration

template <>
struct ruvex::MetaHolder<zephin::configuration::OutputNeuron> {
  using T = zephin::configuration::OutputNeuron;
  static constexpr auto members =
      std::make_tuple(member("threshold", &T::threshold), member("v_mem_decay", &T::v_mem_decay),
                      member("i_syn_decay", &T::i_syn_decay));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<zephin::configuration::ReadoutConfig> {
  using T = zephin::configuration::ReadoutConfig;
  static constexpr auto members =
      std::make_tuple(member("weight_bit_shift", &T::weight_bit_shift),
                      util::tensor::nestedListMember<&T::weights>("weights"), member("neurons", &T::neurons));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
