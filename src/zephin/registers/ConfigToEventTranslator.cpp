/*
 * Flattens a configuration into one ordered list of register and memory writes.
 * zephinConfigurationToEvent fixes the sequence: it switches on everything the memories need,
 * clears inputs and state, fills the memories, and only then writes the configuration's own
 * control, power, interrupt and debug values. Each helper appends to the same Events list, so the
 * order of calls is the order of writes. The counts taken from the weight shapes decide how many
 * neuron entries are written and where the readout neurons start.
 */
#include "zephin/registers/ConfigToEventTranslator.h"

#include <stdexcept>
#include <string>

#include "zephin/registers/MemoryMap.h"

namespace zephin {

namespace detail {

namespace {

using configuration::getInputExpansionNeuronCount;
using configuration::getInputNeuronCount;
using configuration::getOutputNeuronCount;
using configuration::getReservoirNeuronCount;

// Every power-register bit set while the memories are written.
constexpr std::uint32_t AllPowerBlocks = 0xFFFFFFFF;
// Synapse 2, aliasing and clock on while the memories are written.
constexpr std::uint32_t ProgrammingControl = 0x00010006;
constexpr std::uint32_t InterruptEnable = 0x00010000;
constexpr std::uint64_t PowerBlockEntries = 2000;

void writeRegister(Events& events, std::uint8_t address, std::uint32_t data) {
  events.emplace_back(event::WriteRegisterValue{address, data});
}

void writeMemory(Events& events, std::uint32_t address, std::int32_t data) {
  events.emplace_back(event::WriteMemoryValue{address, data});
}

// The cast comes before the shift so that position 31, used by the debug control word, is shifted
// as an unsigned value.
std::uint32_t bit(bool value, unsigned position) { return static_cast<std::uint32_t>(value) << position; }

// (count - 1) reduced to a field of `width` bits: a count of 0 gives all ones.
std::uint32_t countField(std::uint64_t count, unsigned width) {
  // The field stores 1 to 2^width as one less: with four bits, 16 becomes 15, while 17 wraps to 0.
  // The mask keeps an oversized count out of the neighbouring fields.
  return static_cast<std::uint32_t>((count - 1) & ((std::uint64_t{1} << width) - 1));
}

// halves(0xF, 0x3) gives 0x0003000F; anything above bit 15 of either argument is dropped.
std::uint32_t halves(std::uint32_t low, std::uint32_t high) {
  return (low & 0xFFFF) | ((high & 0xFFFF) << 16);
}

// Uses the same non-zero test as configureReservoirRamEvents, so the power blocks match the
// connections written. Change both together.
std::uint64_t reservoirConnectionCount(const configuration::Weights& weights) {
  std::uint64_t count = 0;
  for (const auto value : weights.values) count += value != 0;
  return count;
}

// The neuron entries the weight shapes call for; an unvalidated configuration
// whose list is shorter is refused rather than read past its end.
template <class Neurons>
void requireNeurons(const Neurons& neurons, std::uint64_t count, const char* layer) {
  if (neurons.size() < count) {
    throw std::out_of_range(std::string(layer) + " weights call for " + std::to_string(count) +
                            " neurons, but only " + std::to_string(neurons.size()) + " are configured.");
  }
}

}  // namespace

// Rounds up to whole blocks: 0 entries give 0, 2000 give 0b1 and 2001 give 0b11. From 32 blocks on
// the mask is full, which also keeps the shift below the 64 bits where it would be undefined.
std::uint32_t blockMask(std::uint64_t entries) {
  const std::uint64_t blocks = (entries + PowerBlockEntries - 1) / PowerBlockEntries;
  return blocks >= 32 ? 0xFFFFFFFF : static_cast<std::uint32_t>((std::uint64_t{1} << blocks) - 1);
}

// Zeros are written too, because an entry's position in the array determines its address.
void weightsToEvent(const configuration::Weights& weights, std::uint32_t base, Events& events) {
  std::uint32_t address = base;
  for (const auto value : weights.values) writeMemory(events, address++, value);
}

void clearInputRegisters(Events& events) {
  for (std::uint8_t reg = registers::FIRST_INPUT_REGISTER; reg <= registers::LAST_INPUT_REGISTER; ++reg) {
    writeRegister(events, reg, 0);
  }
}

// Membrane potentials and synaptic currents cover reservoir and readout neurons, while spikes and
// second synaptic currents exist for the reservoir only. With 100 reservoir and 10 readout
// neurons, the potentials at 34264 to 34373 are zeroed.
void clearNetworkState(const ZephinConfiguration& config, Events& events) {
  if (!config.clear_network_state) return;
  const std::uint64_t reservoir = getReservoirNeuronCount(config.reservoir);
  const std::uint64_t all = reservoir + getOutputNeuronCount(config.readout);
  for (std::uint64_t n = 0; n < all; ++n) writeMemory(events, registers::VMEM + n, 0);
  for (std::uint64_t n = 0; n < all; ++n) writeMemory(events, registers::ISYN + n, 0);
  for (std::uint64_t i = 0; i < reservoir; ++i) writeMemory(events, registers::SPIKE + i, 0);
  if (config.synapse2_enable) {
    for (std::uint64_t i = 0; i < reservoir; ++i) writeMemory(events, registers::ISYN2 + i, 0);
  }
}

void configureInputRamEvents(const ZephinConfiguration& config, Events& events) {
  weightsToEvent(config.input.weights, registers::INPUT_WEIGHT, events);
  if (config.synapse2_enable) weightsToEvent(config.input.syn2_weights, registers::INPUT_WEIGHT2, events);
}

// Stores the reservoir matrix as a list of its non-zero weights, row by row, plus the number of
// connections in each row. The matrix {{0, 5}, {3, -2}} gives counts 1, 2, targets 1, 0, 1 and
// weights 5, 3, -2. Separate lists let one pass collect all the memories while the writes still go
// out one memory after another.
void configureReservoirRamEvents(const ZephinConfiguration& config, Events& events) {
  const auto& weights = config.reservoir.weights;
  Events counts;
  Events targets;
  Events connectionWeights;
  Events connectionWeights2;
  std::uint32_t connection = 0;
  for (std::uint64_t i = 0; i < weights.dimensions[0]; ++i) {
    std::int32_t rowConnections = 0;
    for (std::uint64_t j = 0; j < weights.dimensions[1]; ++j) {
      const std::int8_t weight = weights.at({i, j});
      if (weight == 0) continue;
      writeMemory(targets, registers::CONNECTION_TARGET + connection, static_cast<std::int32_t>(j));
      writeMemory(connectionWeights, registers::CONNECTION_WEIGHT + connection, weight);
      // The second weight is written even when it is zero, so that targets and both weight
      // memories share one connection index.
      if (config.synapse2_enable) {
        writeMemory(connectionWeights2, registers::CONNECTION_WEIGHT2 + connection,
                    config.reservoir.syn2_weights.at({i, j}));
      }
      ++connection;
      ++rowConnections;
    }
    // A row without connections still writes its 0; without it, the entry would get no write at
    // all.
    writeMemory(counts, registers::CONNECTION_COUNT + i, rowConnections);
  }
  for (Events* part : {&counts, &targets, &connectionWeights, &connectionWeights2}) {
    events.insert(events.end(), part->begin(), part->end());
  }
}

void configureNeuronRamEvents(const ZephinConfiguration& config, Events& events) {
  const std::uint64_t reservoir = getReservoirNeuronCount(config.reservoir);
  const std::uint64_t outputs = getOutputNeuronCount(config.readout);
  // Both lists are checked before the first write is collected, so a short list raises with events
  // unchanged.
  requireNeurons(config.reservoir.neurons, reservoir, "Reservoir");
  requireNeurons(config.readout.neurons, outputs, "Readout");
  Events synapseDecay;
  Events synapse2Decay;
  Events membraneDecay;
  Events thresholds;
  // Takes the neuron's index in the combined range: with 100 reservoir neurons, readout neuron 3
  // is entry 103.
  auto collect = [&](std::uint64_t chipNeuron, std::int16_t threshold, std::uint8_t vMemDecay,
                     std::uint8_t iSynDecay) {
    writeMemory(synapseDecay, registers::ISYN_DECAY + chipNeuron, iSynDecay);
    writeMemory(membraneDecay, registers::VMEM_DECAY + chipNeuron, vMemDecay);
    writeMemory(thresholds, registers::THRESHOLD + chipNeuron, threshold);
  };
  for (std::uint64_t i = 0; i < reservoir; ++i) {
    const auto& neuron = config.reservoir.neurons[i];
    collect(i, neuron.threshold, neuron.v_mem_decay, neuron.i_syn_decay);
    // The second decay is written for reservoir neurons only, and so stays outside the shared
    // lambda.
    if (config.synapse2_enable) writeMemory(synapse2Decay, registers::ISYN2_DECAY + i, neuron.i_syn2_decay);
  }
  for (std::uint64_t k = 0; k < outputs; ++k) {
    const auto& neuron = config.readout.neurons[k];
    collect(reservoir + k, neuron.threshold, neuron.v_mem_decay, neuron.i_syn_decay);
  }
  for (Events* part : {&synapseDecay, &synapse2Decay, &membraneDecay, &thresholds}) {
    events.insert(events.end(), part->begin(), part->end());
  }
}

// Marks both ends of each alias before writing anything, since a later neuron can still turn an
// earlier one into a target. If neuron 0 of three aliases neuron 2, the flags are 2, 0, 1 and the
// targets 2, 0, 0. A neuron that is both source and target gets 3.
void configureAliasRamEvents(const ZephinConfiguration& config, Events& events) {
  if (!config.reservoir.aliasing) return;
  const std::uint64_t reservoir = getReservoirNeuronCount(config.reservoir);
  requireNeurons(config.reservoir.neurons, reservoir, "Reservoir");
  constexpr std::int32_t IsTarget = 1;
  constexpr std::int32_t HasTarget = 2;
  std::vector<std::int32_t> flags(reservoir, 0);
  for (std::uint64_t i = 0; i < reservoir; ++i) {
    const auto& target = config.reservoir.neurons[i].alias_target;
    if (!target) continue;
    // This check must precede the marking below, which uses the target as an index into flags.
    if (*target >= reservoir) {
      throw std::out_of_range("Reservoir neuron " + std::to_string(i) + " alias target " +
                              std::to_string(*target) + " is outside the reservoir of " +
                              std::to_string(reservoir) + " neurons.");
    }
    flags[i] |= HasTarget;
    flags[*target] |= IsTarget;
  }
  for (std::uint64_t i = 0; i < reservoir; ++i) writeMemory(events, registers::ALIAS_FLAG + i, flags[i]);
  for (std::uint64_t i = 0; i < reservoir; ++i) {
    // A neuron without a target writes 0, the same as one aliasing neuron 0; only the HasTarget
    // flag tells them apart.
    writeMemory(events, registers::ALIAS_TARGET + i, config.reservoir.neurons[i].alias_target.value_or(0));
  }
}

void configureReadoutRamEvents(const ZephinConfiguration& config, Events& events) {
  weightsToEvent(config.readout.weights, registers::READOUT_WEIGHT, events);
}

void configureControlRegisters(const ZephinConfiguration& config, Events& events) {
  // Bit 0 depends on the order of the OperationMode values: it is set for those declared with a
  // value below RealTime. Each weight shift is cut to three bits so that it cannot spill into the
  // next field.
  const std::uint32_t control =
      bit(config.operation_mode < OperationMode::RealTime, 0) | bit(config.synapse2_enable, 1) |
      bit(config.reservoir.aliasing, 2) | (config.input.weight_bit_shift & 7u) << 4 |
      (config.reservoir.weight_bit_shift & 7u) << 8 | (config.readout.weight_bit_shift & 7u) << 12 |
      bit(config.debug.clock_enable, 16);
  // With 16 inputs, 64 expansion neurons, 100 reservoir neurons and 8 outputs, the word is
  // 0x706303FF.
  const std::uint32_t size = countField(getInputNeuronCount(config.input), 4) |
                             countField(getInputExpansionNeuronCount(config.input), 10) << 4 |
                             countField(getReservoirNeuronCount(config.reservoir), 10) << 16 |
                             countField(getOutputNeuronCount(config.readout), 3) << 28;
  writeRegister(events, registers::CONTROL, control);
  writeRegister(events, registers::NETWORK_SIZE, size);
  writeRegister(events, registers::TIME_RESOLUTION, config.time_resolution_wrap);
}

// Sizes the powered blocks by what the configuration fills. An input layer of 16 by 500 has 8000
// entries and needs 4 blocks, mask 0xF; 500 reservoir neurons by 8 outputs need 2, mask 0x3.
void configurePowerRegisters(const ZephinConfiguration& config, Events& events) {
  const bool synapse2 = config.synapse2_enable;
  const bool aliasing = config.reservoir.aliasing;
  const std::uint64_t inputEntries =
      getInputNeuronCount(config.input) * getInputExpansionNeuronCount(config.input);
  const std::uint64_t readoutEntries =
      getReservoirNeuronCount(config.reservoir) * getOutputNeuronCount(config.readout);
  const std::uint32_t connections = blockMask(reservoirConnectionCount(config.reservoir.weights));
  const std::uint32_t inputs = blockMask(inputEntries);
  writeRegister(events, registers::POWER_FEATURES,
                0x7Fu | bit(synapse2, 16) | bit(synapse2, 17) | bit(aliasing, 20) | bit(aliasing, 21));
  writeRegister(events, registers::POWER_INPUT_READOUT, halves(inputs, blockMask(readoutEntries)));
  // Connection targets and weights have one entry per connection, so both halves carry the same
  // mask.
  writeRegister(events, registers::POWER_CONNECTIONS, halves(connections, connections));
  writeRegister(events, registers::POWER_SYNAPSE2, synapse2 ? halves(inputs, connections) : 0);
}

void configureInterruptRegister(const ZephinConfiguration&, Events& events) {
  writeRegister(events, registers::INTERRUPT, InterruptEnable);
}

// The debug clock flag goes out twice: as bit 0 here and as bit 16 of the control register in
// configureControlRegisters.
void configureDebugRegisters(const ZephinConfiguration& config, Events& events) {
  const auto& debug = config.debug;
  const std::uint32_t control = bit(debug.clock_enable, 0) | bit(debug.ram_power_enable, 1) |
                                bit(debug.input_write_select & 1, 16) | bit(debug.input_read_select & 1, 17) |
                                bit(debug.input_select_enable, 31);
  // Packs two neighbouring monitors as 12-bit fields at bits 0 and 16; first = 2 takes monitors 2
  // and 3.
  auto monitorPair = [&](std::size_t first) {
    return (debug.monitors[first] & 0xFFFu) | (debug.monitors[first + 1] & 0xFFFu) << 16;
  };
  writeRegister(events, registers::DEBUG_CONTROL, control);
  writeRegister(events, registers::MONITOR_01, monitorPair(0));
  writeRegister(events, registers::MONITOR_23, monitorPair(2));
}

}  // namespace detail

std::vector<event::InputEvent> zephinConfigurationToEvent(const configuration::ZephinConfiguration& config) {
  using namespace detail;
  Events events;
  // The memories are written with every feature, clock and power block on.
  writeRegister(events, registers::CONTROL, ProgrammingControl);
  // Relies on the four power registers being numbered consecutively, 4 to 7.
  for (std::uint8_t reg = registers::POWER_FEATURES; reg <= registers::POWER_SYNAPSE2; ++reg) {
    writeRegister(events, reg, AllPowerBlocks);
  }
  clearInputRegisters(events);
  clearNetworkState(config, events);
  configureInputRamEvents(config, events);
  configureReservoirRamEvents(config, events);
  configureNeuronRamEvents(config, events);
  configureAliasRamEvents(config, events);
  configureReadoutRamEvents(config, events);
  // These calls replace the programming values written at the start and can switch features and
  // blocks off, so they must follow the last memory write.
  configureControlRegisters(config, events);
  configurePowerRegisters(config, events);
  configureInterruptRegister(config, events);
  configureDebugRegisters(config, events);
  return events;
}

}  // namespace zephin
