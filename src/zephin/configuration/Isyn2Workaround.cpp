/*
 * Pads a configuration with filler neurons between the reservoir and the readout, and moves the
 * monitor ranges that reach the readout to match.
 */
#include "zephin/configuration/Isyn2Workaround.h"

namespace zephin::configuration::detail {

namespace {

// A monitor that reaches the readout neurons moves past the filler neurons.
void shiftPastFillers(std::optional<NeuronRange>& monitor, std::uint64_t reservoir, int fillers) {
  if (!monitor) return;
  // With 100 reservoir neurons and 1 filler, a start of 100 becomes 101, while start 98 with
  // length 4 grows to length 5 and still ends on the same readout neuron.
  if (monitor->neuron_id >= reservoir) {
    monitor->neuron_id = static_cast<std::uint16_t>(monitor->neuron_id + fillers);
  } else if (std::uint64_t{monitor->neuron_id} + monitor->length > reservoir) {
    monitor->length = static_cast<std::uint16_t>(monitor->length + fillers);
  }
}

}  // namespace

int applyIsyn2Workaround(ZephinConfiguration& config) {
  if (!config.synapse2_enable) return 0;
  // Both counts are read from weight dimensions, so they must be taken before the resizing below
  // changes those.
  const std::uint64_t reservoir = getReservoirNeuronCount(config.reservoir);
  const std::uint64_t outputs = getOutputNeuronCount(config.readout);
  // 100 neurons get 1 filler and 99 get 2; both end at 101.
  const int fillers = reservoir % 2 == 0 ? 1 : 2;
  const std::uint64_t padded = reservoir + static_cast<std::uint64_t>(fillers);
  config.reservoir.neurons.resize(padded);
  resizeWeights(config.reservoir.weights, {padded, padded});
  resizeWeights(config.reservoir.syn2_weights, {padded, padded});
  resizeWeights(config.readout.weights, {padded, outputs});
  shiftPastFillers(config.debug.monitor_neuron_v_mem, reservoir, fillers);
  shiftPastFillers(config.debug.monitor_neuron_i_syn, reservoir, fillers);
  return fillers;
}

}  // namespace zephin::configuration::detail
