#pragma once

// The definitions of ChipModel, included only by the one file of each family
// that instantiates it.

#include <chrono>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "chipkit/ChipModel.h"
#include "chipkit/RefusedEvents.h"
#include "vessa/FilterInterface.h"
#include "vessa/Logger.h"
#include "vessa/ProcessEnd.h"

namespace chipkit {

namespace detail {

// While the chip streams, the loop polls the device every OutputPoll instead
// of waiting for input; a stream that has sent nothing for OutputPause counts
// as quiet again.
inline constexpr auto OutputPoll = std::chrono::microseconds(50);
inline constexpr auto OutputPause = std::chrono::milliseconds(2);
// A quiet model over a device that tells of its output sleeps until input,
// output or a stop comes; it looks at the device at least this often all the
// same, so that a board that has gone ends the thread without any input.
inline constexpr auto QuietLook = std::chrono::seconds(1);

template <class Family>
inline constexpr bool BringsUp = requires(typename ChipModel<Family>::Device& device) {
  Family::bringUp(device);
};
template <class Family>
inline constexpr bool Configures = requires(typename ChipModel<Family>::Device& device,
                                            const typename Family::Configuration& config,
                                            typename ChipModel<Family>::State& state) {
  Family::configure(device, config, state);
};
template <class Family>
inline constexpr bool AdaptsInput = requires(const typename ChipModel<Family>::State& state,
                                             std::vector<typename Family::InputEvent>& events) {
  Family::toChip(state, events);
};
template <class Family>
inline constexpr bool AdaptsOutput = requires(const typename ChipModel<Family>::State& state,
                                              std::vector<typename Family::OutputEvent>& events) {
  Family::fromChip(state, events);
};

}  // namespace detail

template <class Family>
ChipModel<Family>::ChipModel(Device& device)
    : device(broughtUp(device)),
      deviceTellsOfOutput(listenForWork()),
      modelThread([this] { writeFromSinkReadToSource(); }) {
  // A device that can, hands its output to the source node on the thread that
  // received it: at streaming rates a hand-off to this model's thread costs
  // more than decoding. The model thread still writes the input and reads
  // what the device kept. Output the family adapts has to pass the model.
  if constexpr (!detail::AdaptsOutput<Family>) {
    streaming = device.streamOutputTo(
        [this](typename Device::OutputBatch batch) { sourceNode.forward(std::move(batch)); });
  }
  if (!enlistThread()) stopThread();
}

template <class Family>
ChipModel<Family>::~ChipModel() {
  enlistment.discharge();
  if (streaming) device.streamOutputTo({});
  stopThread();
  if (deviceTellsOfOutput) device.notifyOnOutput({});
}

template <class Family>
bool ChipModel<Family>::listenForWork() {
  sinkNode.watchInput(wakeup);
  return device.notifyOnOutput([wakeup = wakeup] { wakeup->notify(); });
}

template <class Family>
auto ChipModel<Family>::broughtUp(Device& device) -> Device& {
  // Runs before the model thread exists: a chip that fails here leaves no
  // thread behind.
  if constexpr (detail::BringsUp<Family>) Family::bringUp(device);
  return device;
}

template <class Family>
void ChipModel<Family>::stopModelThread() {
  std::lock_guard lock(stateMutex);
  stopThread();
}

template <class Family>
void ChipModel<Family>::startModelThread() {
  std::lock_guard lock(stateMutex);
  startThread();
}

template <class Family>
void ChipModel<Family>::stopThread() {
  running = false;
  wakeup->notify();
  if (modelThread.joinable()) {
    modelThread.join();
  }
}

template <class Family>
void ChipModel<Family>::startThread() {
  stopThread();
  running = true;
  modelThread = std::thread([this] { writeFromSinkReadToSource(); });
  if (!enlistThread()) stopThread();
}

template <class Family>
bool ChipModel<Family>::enlistThread() {
  // Enlisted until the model goes: a stop for a configuration leaves it on
  // the list, where the process's end finds nothing to stop.
  enlistment = vessa::enlistThread(this, vessa::ThreadRank::board, [](void* self) noexcept {
    static_cast<ChipModel*>(self)->stopModelThread();
  });
  return static_cast<bool>(enlistment);
}

template <class Family>
auto ChipModel<Family>::familyState() const -> State {
  std::lock_guard lock(stateMutex);
  return state;
}

template <class Family>
void ChipModel<Family>::applyConfiguration(const Configuration& config) {
  assertRunning();
  std::ostringstream report;
  if (!Family::validate(config, report)) {
    throw std::runtime_error(report.str());
  }
  configure(config);
}

template <class Family>
void ChipModel<Family>::configure(const Configuration& config) {
  if constexpr (detail::Configures<Family>) {
    // The configuration goes out in one piece, no input in between, and the
    // state the thread adapts events with changes only while it waits. A
    // failure is the caller's to see; the model goes on either way.
    std::lock_guard lock(stateMutex);
    stopThread();
    try {
      Family::configure(device, config, state);
    } catch (...) {
      startThread();
      throw;
    }
    startThread();
  } else {
    device.write(Family::translate(config));
  }
}

template <class Family>
void ChipModel<Family>::toChip(std::vector<InputEvent>& events) const {
  if constexpr (detail::AdaptsInput<Family>) Family::toChip(state, events);
}

template <class Family>
void ChipModel<Family>::fromChip(std::vector<OutputEvent>& events) const {
  if constexpr (detail::AdaptsOutput<Family>) Family::fromChip(state, events);
}

template <class Family>
auto ChipModel<Family>::read() -> std::vector<OutputEvent> {
  assertRunning();
  if constexpr (detail::AdaptsOutput<Family>) {
    auto output = device.read();
    std::lock_guard lock(stateMutex);
    fromChip(output);
    return output;
  } else {
    return device.read();
  }
}

template <class Family>
void ChipModel<Family>::write(std::vector<InputEvent>& events) {
  assertRunning();
  if constexpr (detail::AdaptsInput<Family>) {
    // The caller's events stay in the caller's numbering.
    auto forChip = events;
    {
      std::lock_guard lock(stateMutex);
      toChip(forChip);
    }
    device.write(forChip);
  } else {
    device.write(events);
  }
}

template <class Family>
auto ChipModel<Family>::takeInput(bool outputFlowing) -> std::vector<InputEvent> {
  if (!outputFlowing && !deviceTellsOfOutput) {
    // Waits up to 10 ms for a batch, which paces the loop while all is quiet.
    return sinkNode.getEventBuf();
  }
  if (!outputFlowing) {
    // The thread slept until something came; a batch that is there is taken
    // with whatever the node holds, and none is waited for.
    const auto channel = vessa::detail::channelOf<InputBatch>(sinkNode.getInputChannel()).lock();
    if (channel && channel->holdsItems()) return sinkNode.getEventBuf();
    return {};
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
  // output keeps flowing. A board that cannot take writes refuses the empty
  // batch of every quiet cycle as well: with no event lost, nothing is logged.
  try {
    device.write(input);
  } catch (const RefusedEvents&) {
  } catch (const std::exception& error) {
    if (input.empty()) return;
    static constinit const vessa::Logger logger{Family::loggerName};
    logger.error("input batch of %zu events dropped: %s", input.size(), error.what());
  }
}

template <class Family>
void ChipModel<Family>::runCycles() {
  auto lastOutput = std::chrono::steady_clock::now() - detail::OutputPause;
  while (running) {
    // Anything that comes after this count wakes the sleep below.
    const std::uint64_t seen = wakeup->count();
    const bool outputFlowing = std::chrono::steady_clock::now() - lastOutput < detail::OutputPause;
    auto input = takeInput(outputFlowing);
    const bool hadInput = !input.empty();
    toChip(input);
    writeInput(input);
    std::vector<OutputEvent> output = device.read();
    fromChip(output);
    if (!output.empty()) {
      lastOutput = std::chrono::steady_clock::now();
      sourceNode.write(std::move(output));
    } else if (outputFlowing) {
      std::this_thread::sleep_for(detail::OutputPoll);
    } else if (deviceTellsOfOutput && !hadInput && running) {
      wakeup->waitFor(seen, detail::QuietLook);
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
  static constinit const vessa::Logger logger{Family::loggerName};
  logger.fatal("model thread ended: %s", error.c_str());
  failure.record(std::move(error));
}

}  // namespace chipkit
