#include "tarsk2b/Tarsk2bModel.h"

#include <chrono>
#include <exception>
#include <log4cpp/Category.hh>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "tarsk2b/registers/ConfigToEventTranslator.h"
#include "vessa/FilterInterface.h"

namespace tarsk2b {

namespace {

// While the chip streams, the loop polls the device every OutputPoll instead
// of waiting for input; a stream that has sent nothing for OutputPause counts
// as quiet again.
constexpr auto OutputPoll = std::chrono::microseconds(50);
constexpr auto OutputPause = std::chrono::milliseconds(2);

log4cpp::Category& logger() { return log4cpp::Category::getInstance("tarsk2b::Tarsk2bModel"); }

}  // namespace

Tarsk2bModel::Tarsk2bModel(Tarsk2bDeviceAPIInterface& device)
    : device(device), modelThread([this] { writeFromSinkReadToSource(); }) {}

Tarsk2bModel::~Tarsk2bModel() {
  running = false;
  if (modelThread.joinable()) {
    modelThread.join();
  }
}

void Tarsk2bModel::applyConfiguration(const configuration::TarskConfiguration& config) {
  std::ostringstream report;
  if (!configuration::validate(config, report)) {
    throw std::runtime_error(report.str());
  }
  device.write(event::tarskConfigurationToEvent(config));
}

std::vector<event::OutputEvent> Tarsk2bModel::read() { return device.read(); }

void Tarsk2bModel::write(std::vector<event::InputEvent>& events) { device.write(events); }

std::vector<event::InputEvent> Tarsk2bModel::takeInput(bool outputFlowing) {
  if (!outputFlowing) {
    // Waits up to 10 ms for a batch, which paces the loop while all is quiet.
    return sinkNode.getEventBuf();
  }
  // While the chip streams, waiting for input would hold its output back:
  // take a batch only if one is there.
  std::vector<event::InputEvent> input;
  if (const auto channel = vessa::detail::channelOf<InputBatch>(sinkNode.getInputChannel()).lock()) {
    if (auto batch = channel->tryReceive(); batch && *batch) {
      input.assign((*batch)->begin(), (*batch)->end());
    }
  }
  return input;
}

void Tarsk2bModel::writeInput(const std::vector<event::InputEvent>& input) {
  // A batch the device refuses (a field wider than its word, a board that has
  // gone) is dropped; the output keeps flowing.
  try {
    device.write(input);
  } catch (const std::exception& error) {
    logger().error("input batch of %zu events dropped: %s", input.size(), error.what());
  }
}

void Tarsk2bModel::writeFromSinkReadToSource() {
  // A failing device call must not take the process down with it: the thread
  // logs it and ends, and the model's direct calls report what the device says.
  try {
    auto lastOutput = std::chrono::steady_clock::now() - OutputPause;
    while (running) {
      const bool outputFlowing = std::chrono::steady_clock::now() - lastOutput < OutputPause;
      writeInput(takeInput(outputFlowing));
      std::vector<event::OutputEvent> output = device.read();
      if (!output.empty()) {
        lastOutput = std::chrono::steady_clock::now();
        sourceNode.write(std::move(output));
      } else if (outputFlowing) {
        std::this_thread::sleep_for(OutputPoll);
      }
    }
  } catch (const std::exception& error) {
    logger().fatal("model thread ended: %s", error.what());
  } catch (...) {
    logger().fatal("model thread ended by an unknown exception");
  }
}

}  // namespace tarsk2b
