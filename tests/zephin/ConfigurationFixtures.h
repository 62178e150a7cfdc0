#pragma once

// Configurations of a given size for the zephin tests.

#include <cstdint>

#include "zephin/configuration/ZephinConfiguration.h"

namespace zephin::fixtures {

// A valid configuration with the given layer sizes: one input channel feeding
// every reservoir neuron, all weights 0, every neuron's parameters 0.
inline configuration::ZephinConfiguration withSizes(std::uint64_t reservoir, std::uint64_t outputs,
                                                    bool synapse2 = false) {
  using configuration::Weights;
  configuration::ZephinConfiguration config;
  config.synapse2_enable = synapse2;
  config.input.weights = Weights(1, reservoir);
  config.input.syn2_weights = Weights(1, reservoir);
  config.reservoir.weights = Weights(reservoir, reservoir);
  config.reservoir.syn2_weights = Weights(reservoir, reservoir);
  config.reservoir.neurons.assign(reservoir, configuration::ReservoirNeuron{});
  config.readout.weights = Weights(reservoir, outputs);
  config.readout.neurons.assign(outputs, configuration::OutputNeuron{});
  return config;
}

}  // namespace zephin::fixtures
