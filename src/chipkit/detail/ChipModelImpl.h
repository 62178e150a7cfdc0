#pragma once

// The definitions of ChipModel, included only by the one file of each family
// that instantiates it.

#include <chrono>
#include <exception>
#include <log4cpp/Category.hh>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "chipkit/ChipModel.h"
#include "chipkit/RefusedEvents.h"
#include "vessa/FilterInterface.h"

namespace chipkit {

namespace detail {

// While the chip streams, the loop polls the device every OutputPoll instead
// of waiting for input; a stream that has sent nothing for OutputPause counts
// as quiet again.
inline constexpr auto OutputPoll = std::chrono::microseconds(50);
inline constexpr auto OutputPause = std::chrono::milliseconds(2);

}  // namespace detail

template <class Family>
ChipModel<Family>::ChipModel(Device& device)
    : device(device), modelThread([this] { writeFromSinkReadToSource(); }) {
  // A device that can, hands its output to the source node on the thread that
  // received it: at streaming rates a hand-off to this model's thread costs
  // more than decoding. The model thread still writes the input and reads
  // what the device kept.
  streaming = device.streamOutputTo(
      [this](typename Device::OutputBatch batch) { sourceNode.forward(std::move(batch)); });
}

template <class Family>
ChipModel<Family>::~ChipModel() {
  if (streaming) device.streamOutputTo({});
  running = false;
  if (modelThread.joinable()) {
    modelThread.join();
  }
}

template <class Family>
void ChipModel<Family>::applyConfiguration(const Configuration& config) {
  assertRunning();
  std::ostringstream report;
  if (!Family::validate(config, report)) {
    throw std::runtime_error(report.str());
  }
  device.write(Family::translate(config));
}

template <class Family>
auto ChipModel<Family>::read() -> std::vector<OutputEvent> {
  assertRunning();
  return device.read();
}

template <class Family>
void ChipModel<Family>::write(std::vector<InputEvent>& events) {
  assertRunning();
  device.write(events);
}

template <class Family>
auto ChipModel<Family>::takeInput(bool outputFlowing) -> std::vector<InputEvent> {
  if (!outputFlowing) {
    // Waits up to 10 ms for a batch, which paces the loop while all is quiet.
    return sinkNode.getEventBuf();
  }
  // While the chip streams, waiting for input would hold its output back:
  // take a batch only if one is there.
  std::vector<InputEvent> input;
  if (const auto channel = vessa::detail::channelOf<InputBatch>(sinkNode.getInputChannel()).lock()) {
    if (auto batch = channel->tryReceive(); batch && *batch) {
      input.assign((*batch)->begin(), (*batch)->end());
    }
  }
  return input;
}

template <class Family>
void ChipModel<Family>::writeInput(const std::vector<InputEvent>& input) {
  // Events the device refuses were logged and dropped there, the others of
  // the batch sent; any other failure of a write drops the batch, and the
  // output keeps flowing.
  try {
    device.write(input);
  } catch (const RefusedEvents&) {
  } catch (const std::exception& error) {
    log4cpp::Category::getInstance(Family::loggerName)
        .error("input batch of %zu events dropped: %s", input.size(), error.what());
  }
}

template <class Family>
void ChipModel<Family>::runCycles() {
  auto lastOutput = std::chrono::steady_clock::now() - detail::OutputPause;
  while (running) {
    const bool outputFlowing = std::chrono::steady_clock::now() - lastOutput < detail::OutputPause;
    writeInput(takeInput(outputFlowing));
    std::vector<OutputEvent> output = device.read();
    if (!output.empty()) {
      lastOutput = std::chrono::steady_clock::now();
      sourceNode.write(std::move(output));
    } else if (outputFlowing) {
      std::this_thread::sleep_for(detail::OutputPoll);
    }
  }
}

template <class Family>
void ChipModel<Family>::writeFromSinkReadToSource() {
  // A failing device call must not take the process down with it: the thread
  // logs it, keeps it for the model's callers and ends.
  std::string error;
  try {
    runCycles();
    return;
  } catch (const std::exception& thrown) {
    error = thrown.what();
  } catch (...) {
    error = "unknown exception";
  }
  if (error.empty()) error = "model thread ended";
  log4cpp::Category::getInstance(Family::loggerName).fatal("model thread ended: %s", error.c_str());
  failure.record(std::move(error));
}

}  // namespace chipkit
