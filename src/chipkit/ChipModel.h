#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "chipkit/Contract.h"
#include "chipkit/DeviceAPIInterface.h"
#include "graph/nodes/BasicSinkNode.h"
#include "graph/nodes/BasicSourceNode.h"

namespace chipkit {

// The error a model thread ended on, kept for the model's callers. Empty while
// the thread runs or after it stopped cleanly.
class ThreadFailure {
 public:
  void record(std::string error);
  // Raises std::runtime_error with the recorded error, if there is one.
  void raiseIfFailed() const;

 private:
  mutable std::mutex mutex;
  std::string error;
};

// Drives one chip over its device: checks and applies configurations, and
// moves events between its two graph nodes and the device on a thread of its
// own, from construction to destruction.
//
// The family traits give the event and configuration types and the
// configuration's validation and translation:
//   using InputEvent, OutputEvent, Configuration;
//   static bool validate(const Configuration&, std::ostream& report);
//   static std::vector<InputEvent> translate(const Configuration&);
//   static constexpr const char* loggerName;
template <class Family>
class ChipModel {
  static_assert(checkedModelFamily<Family>, "ChipModel<Family> needs a chipkit::ModelFamily");

 public:
  using InputEvent = typename Family::InputEvent;
  using OutputEvent = typename Family::OutputEvent;
  using Configuration = typename Family::Configuration;
  using Device = DeviceAPIInterface<InputEvent, OutputEvent>;

  explicit ChipModel(Device& device);
  ChipModel(const ChipModel&) = delete;
  ChipModel& operator=(const ChipModel&) = delete;
  // Ends the model thread after its current cycle, then lets the nodes go.
  ~ChipModel();

  // Validates, translates and writes the configuration on the caller's thread;
  // an invalid one raises std::runtime_error with the validation report and
  // nothing reaches the device.
  void applyConfiguration(const Configuration& config);

  // Straight to the device on the caller's thread. Output taken here does not
  // reach the source node.
  std::vector<OutputEvent> read();
  void write(std::vector<InputEvent>& events);

  graph::nodes::BasicSourceNode<OutputEvent>& getSourceNode() { return sourceNode; }
  graph::nodes::BasicSinkNode<InputEvent>& getSinkNode() { return sinkNode; }

  // Raises the error the model thread ended on: a model whose thread died must
  // not look alive to its callers. Every call above makes this check first.
  void assertRunning() const { failure.raiseIfFailed(); }

 private:
  using InputBatch = std::shared_ptr<std::vector<InputEvent>>;

  // The input of one cycle: one batch from the sink node, waited for only
  // while the device has no output.
  std::vector<InputEvent> takeInput(bool outputFlowing);
  void writeInput(const std::vector<InputEvent>& input);
  void writeFromSinkReadToSource();
  void runCycles();

  Device& device;
  graph::nodes::BasicSinkNode<InputEvent> sinkNode;
  graph::nodes::BasicSourceNode<OutputEvent> sourceNode;
  std::atomic<bool> running{true};
  // Whether the device hands its output straight to the source node.
  bool streaming = false;
  ThreadFailure failure;
  std::thread modelThread;
};

}  // namespace chipkit
