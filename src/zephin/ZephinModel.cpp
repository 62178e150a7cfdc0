#include "zephin/ZephinModel.h"

#include <chrono>
#include <log4cpp/Category.hh>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>

#include "chipkit/Fx3Board.h"
#include "zephin/MemoryReadout.h"
#include "zephin/configuration/Isyn2Workaround.h"
#include "zephin/registers/ConfigToEventTranslator.h"

namespace zephin {

namespace {

// The chip needs this long after power-on and reset before it answers.
constexpr auto PowerUpSettle = std::chrono::milliseconds(100);

log4cpp::Category& logger() { return log4cpp::Category::getInstance("zephin::ZephinModel"); }

std::string listOf(const std::vector<std::string>& steps) {
  if (steps.empty()) return "nothing";
  std::string text;
  for (std::size_t k = 0; k < steps.size(); ++k) text += (k == 0 ? "" : ", ") + steps[k];
  return text;
}

}  // namespace

ZephinModel::ZephinModel(ZephinDeviceAPIInterface& device) : device(device) {
  device.powerOn();
  device.deassertReset();
  chipkit::settle(PowerUpSettle);
  if (!device.checkCommunication()) throw std::runtime_error("Failed to communicate with Zephin!");
  startRwThread();
}

ZephinModel::~ZephinModel() { stopRwThread(); }

void ZephinModel::startRwThread() {
  stopRwThread();
  running = true;
  rwThread = std::thread([this] { runPasses(); });
}

void ZephinModel::stopRwThread() {
  running.exchange(false);
  if (rwThread.joinable()) rwThread.join();
}

void ZephinModel::renumberForChip(std::vector<event::InputEvent>& events) const {
  const std::uint64_t reservoir = configuration::getReservoirNeuronCount(configuration.reservoir);
  auto shift = [&](std::uint16_t& neuronId) {
    if (neuronId >= reservoir) neuronId = static_cast<std::uint16_t>(neuronId + fillerNeuronCount);
  };
  for (auto& e : events) {
    if (auto* read = std::get_if<event::ReadMembranePotential>(&e)) shift(read->neuronId);
    if (auto* read = std::get_if<event::ReadSynapticCurrent>(&e)) shift(read->neuronId);
  }
}

void ZephinModel::write(std::vector<event::InputEvent> events) {
  assertRunning();
  renumberForChip(events);
  device.write(events);
}

std::vector<event::OutputEvent> ZephinModel::read() {
  const std::uint64_t reservoir = configuration::getReservoirNeuronCount(configuration.reservoir);
  const std::uint64_t fillers = static_cast<std::uint64_t>(fillerNeuronCount);
  const std::uint64_t outputs = configuration::getOutputNeuronCount(configuration.readout);
  std::vector<event::OutputEvent> result;
  // A state of a chip neuron in the user's numbering; false for a filler neuron.
  auto userNeuron = [&](std::uint16_t& neuronId) {
    if (neuronId < reservoir) return true;
    if (neuronId < reservoir + fillers) return false;
    neuronId = static_cast<std::uint16_t>(neuronId - fillers);
    return true;
  };
  for (auto& e : device.read()) {
    if (auto* readout = std::get_if<event::Readout>(&e)) {
      readout->neuron_values.resize(outputs, 0);
    } else if (auto* potential = std::get_if<event::MembranePotential>(&e)) {
      if (!userNeuron(potential->neuronId)) continue;
    } else if (auto* current = std::get_if<event::SynapticCurrent>(&e)) {
      if (!userNeuron(current->neuronId)) continue;
    }
    result.push_back(std::move(e));
  }
  return result;
}

void ZephinModel::applyConfiguration(const configuration::ZephinConfiguration& config) {
  assertRunning();
  std::ostringstream report;
  if (!configuration::validate(config, report)) throw std::runtime_error(report.str());
  stopRwThread();
  auto chipConfig = config;
  const int fillers = configuration::detail::applyIsyn2Workaround(chipConfig);
  // Everything is prepared before anything is sent, so that a configuration
  // the translation refuses leaves the chip as it was.
  const auto events = zephinConfigurationToEvent(chipConfig);
  const auto ranges = zephinConfigToMemoryReadout(chipConfig);
  std::vector<std::string> written;
  try {
    device.write(events);
    written.push_back(std::to_string(events.size()) + " register and memory writes");
    device.setOperationMode(chipConfig.operation_mode);
    written.push_back("the operation mode");
    device.setReadoutMemories(ranges);
    written.push_back("the memory read-out ranges");
    if (chipConfig.clear_network_state) {
      device.setTimestamp(0);
      written.push_back("the timestamp");
    }
  } catch (const std::exception& error) {
    std::string cause = error.what();
    if (!cause.empty() && cause.back() == '.') cause.pop_back();
    throw std::runtime_error("Failed to apply the Zephin configuration: " + cause +
                             ". Written before the failure: " + listOf(written) + ".");
  }
  configuration = config;
  fillerNeuronCount = fillers;
  startRwThread();
}

void ZephinModel::runPasses() {
  // A failing device must not take the process down: the thread logs the
  // failure, keeps it for the model's callers and ends.
  try {
    while (running) {
      auto input = sinkNode.getEventBuf();
      renumberForChip(input);
      device.write(input);
      sourceNode.write(read());
    }
  } catch (const std::exception& error) {
    logger().fatal("model thread ended: %s", error.what());
    failure.record(error.what());
  } catch (...) {
    logger().fatal("model thread ended: unknown exception");
    failure.record("unknown exception");
  }
}

}  // namespace zephin
