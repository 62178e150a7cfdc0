/*
 * Fills in the zephin-specific steps of the chip model template: bringing the chip up, programming
 * it, and renumbering neurons on events in both directions. configure programs a padded copy of
 * the configuration but keeps the caller's own one in the State, next to the number of fillers
 * that were added. toChip and fromChip work out their id boundaries from that State, so their
 * results are right only while it describes what the chip currently holds.
 */
#include "zephin/ZephinModel.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <variant>

#include "chipkit/Fx3Board.h"
#include "chipkit/detail/ChipModelImpl.h"
#include "zephin/MemoryReadout.h"
#include "zephin/configuration/Isyn2Workaround.h"
#include "zephin/registers/ConfigToEventTranslator.h"

namespace zephin {

namespace {

// The chip needs this long after power-on and reset before it answers.
constexpr auto PowerUpSettle = std::chrono::milliseconds(100);

std::string listOf(const std::vector<std::string>& steps) {
  if (steps.empty()) return "nothing";
  std::string text;
  for (std::size_t k = 0; k < steps.size(); ++k) text += (k == 0 ? "" : ", ") + steps[k];
  return text;
}

}  // namespace

bool ZephinModelFamily::validate(const Configuration& config, std::ostream& report) {
  return configuration::validate(config, report);
}

void ZephinModelFamily::bringUp(Device& device) {
  device.powerOn();
  device.deassertReset();
  chipkit::settle(PowerUpSettle);
  if (!device.checkCommunication()) throw std::runtime_error("Failed to communicate with Zephin!");
}

void ZephinModelFamily::configure(Device& device, const Configuration& config, State& state) {
  auto chipConfig = config;
  const int fillers = configuration::detail::applyIsyn2Workaround(chipConfig);
  // Everything is prepared before anything is sent, so that a configuration
  // the translation refuses leaves the chip as it was.
  const auto events = zephinConfigurationToEvent(chipConfig);
  const auto ranges = zephinConfigToMemoryReadout(chipConfig);
  // Grows only after a step has returned. A failure in setReadoutMemories therefore names the
  // writes and the operation mode, while a failure in the first write reports "nothing".
  std::vector<std::string> written;
  try {
    device.write(events);
    written.push_back(std::to_string(events.size()) + " register and memory writes");
    device.setOperationMode(chipConfig.operation_mode);
    written.push_back("the operation mode");
    device.setReadoutMemories(ranges);
    written.push_back("the memory read-out ranges");
    // The last step: nothing after it can fail and need to report it.
    if (chipConfig.clear_network_state) device.setTimestamp(0);
  } catch (const std::exception& error) {
    std::string cause = error.what();
    // The message puts its own full stop after the cause, so one at the end of the cause is
    // dropped.
    if (!cause.empty() && cause.back() == '.') cause.pop_back();
    throw std::runtime_error("Failed to apply the Zephin configuration: " + cause +
                             ". Written before the failure: " + listOf(written) + ".");
  }
  // Keeps the unpadded config, not chipConfig: the reservoir count read from it later is the
  // boundary in the user's numbering.
  state = {config, fillers};
}

void ZephinModelFamily::toChip(const State& state, std::vector<InputEvent>& events) {
  const std::uint64_t reservoir = configuration::getReservoirNeuronCount(state.configuration.reservoir);
  auto shift = [&](std::uint16_t& neuronId) {
    // With 100 reservoir neurons and 1 filler, id 99 stays and id 100, the first readout neuron,
    // becomes 101.
    if (neuronId >= reservoir) neuronId = static_cast<std::uint16_t>(neuronId + state.fillerNeuronCount);
  };
  for (auto& e : events) {
    if (auto* read = std::get_if<event::ReadMembranePotential>(&e)) shift(read->neuronId);
    if (auto* read = std::get_if<event::ReadSynapticCurrent>(&e)) shift(read->neuronId);
  }
}

void ZephinModelFamily::fromChip(const State& state, std::vector<OutputEvent>& events) {
  const std::uint64_t reservoir = configuration::getReservoirNeuronCount(state.configuration.reservoir);
  const auto fillers = static_cast<std::uint64_t>(state.fillerNeuronCount);
  const std::uint64_t outputs = configuration::getOutputNeuronCount(state.configuration.readout);
  // A state of a chip neuron in the user's numbering; false for a filler neuron.
  auto userNeuron = [&](std::uint16_t& neuronId) {
    if (neuronId < reservoir) return true;
    // With 100 reservoir neurons and 1 filler, 99 stays, 100 is dropped and 101 becomes 100.
    // Without fillers this test is never true and ids pass unchanged.
    if (neuronId < reservoir + fillers) return false;
    neuronId = static_cast<std::uint16_t>(neuronId - fillers);
    return true;
  };
  std::vector<OutputEvent> result;
  result.reserve(events.size());
  for (auto& e : events) {
    if (auto* readout = std::get_if<event::Readout>(&e)) {
      readout->neuron_values.resize(outputs, 0);
    } else if (auto* potential = std::get_if<event::MembranePotential>(&e)) {
      if (!userNeuron(potential->neuronId)) continue;
    } else if (auto* current = std::get_if<event::SynapticCurrent>(&e)) {
      if (!userNeuron(current->neuronId)) continue;
    }
    // Events of other kinds arrive here untouched, and the order of the kept events is preserved.
    result.push_back(std::move(e));
  }
  events = std::move(result);
}

}  // namespace zephin

template class chipkit::ChipModel<zephin::ZephinModelFamily>;
