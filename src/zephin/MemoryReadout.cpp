/*
 * Turns the monitors set in a configuration into address ranges: the reservoir and readout neuron
 * counts bound each memory, and a monitor's range starts at the memory's base plus its first
 * neuron, with one address per neuron.
 */
#include "zephin/MemoryReadout.h"

#include <algorithm>

#include "zephin/registers/MemoryMap.h"

namespace zephin {

namespace {

void appendRange(std::vector<MemoryRange>& ranges, const std::optional<configuration::NeuronRange>& monitor,
                 std::uint32_t base, std::uint64_t neurons) {
  if (!monitor) return;
  // A validated range starts inside the memory; an unvalidated one past its
  // end reads nothing rather than a wrapped length.
  const std::uint64_t room = neurons > monitor->neuron_id ? neurons - monitor->neuron_id : 0;
  // With 110 neurons, a range from neuron 105 of length 10 gets length 5; one from neuron 120
  // still adds an entry, of length 0.
  ranges.push_back({base + monitor->neuron_id,
                    static_cast<std::uint16_t>(std::min<std::uint64_t>(room, monitor->length))});
}

}  // namespace

std::vector<MemoryRange> zephinConfigToMemoryReadout(const configuration::ZephinConfiguration& config) {
  const std::uint64_t reservoir = configuration::getReservoirNeuronCount(config.reservoir);
  const std::uint64_t all = reservoir + configuration::getOutputNeuronCount(config.readout);
  std::vector<MemoryRange> ranges;
  // Vmem and Isyn are bounded by reservoir and readout neurons together, Isyn2 and spike by the
  // reservoir alone.
  appendRange(ranges, config.debug.monitor_neuron_v_mem, registers::VMEM, all);
  appendRange(ranges, config.debug.monitor_neuron_i_syn, registers::ISYN, all);
  appendRange(ranges, config.debug.monitor_neuron_i_syn2, registers::ISYN2, reservoir);
  appendRange(ranges, config.debug.monitor_neuron_spike, registers::SPIKE, reservoir);
  return ranges;
}

}  // namespace zephin
