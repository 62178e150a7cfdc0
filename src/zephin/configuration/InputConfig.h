#pragma once

// The input layer of a zephin chip: up to 16 channels feeding the reservoir.

#include <cstdint>
#include <ostream>

#include "ruvex/Meta.h"
#include "zephin/configuration/Weights.h"

namespace zephin::configuration {

struct InputConfig {
  std::uint8_t weight_bit_shift = 0;
  // Row = input channel, column = reservoir neuron that receives the input.
  Weights weights = defaultWeights();
  Weights syn2_weights = defaultWeights();
  friend bool operator==(const InputConfig&, const InputConfig&) = default;
};

// Active input channels.
std::uint64_t getInputNeuronCount(const InputConfig& config);
// Reservoir neurons fed by the input.
std::uint64_t getInputExpansionNeuronCount(const InputConfig& config);

bool validate(const InputConfig& config, std::uint64_t reservoirNeuronCount, bool synapse2Enable,
              std::ostream& out);

}  // namespace zephin::configuration

template <>
struct ruvex::MetaHolder<zephin::configuration::InputConfig> {
  using T = zephin::configuration::InputConfig;
  static constexpr auto members =
      std::make_tuple(member("weight_bit_shift", &T::weight_bit_shift),
                      util::tensor::nestedListMember<&T::weights>("weights"),
                      util::tensor::nestedListMember<&T::syn2_weights>("syn2_weights"));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
