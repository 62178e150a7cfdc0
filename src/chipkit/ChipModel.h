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
#include "vessa/ProcessEnd.h"
#include "vessa/Wakeup.h"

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

namespace detail {

// What a family keeps between its hooks when it declares nothing of its own.
struct NoFamilyState {};

template <class Family>
struct FamilyDevice {
  using type = DeviceAPIInterface<typename Family::InputEvent, typename Family::OutputEvent>;
};
template <class Family>
requires requires { typename Family::Device; }
struct FamilyDevice<Family> {
  using type = typename Family::Device;
};

template <class Family>
struct FamilyState {
  using type = NoFamilyState;
};
template <class Family>
requires requires { typename Family::State; }
struct FamilyState<Family> {
  using type = typename Family::State;
};

}  // namespace detail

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
// A family whose chip needs more declares what it needs of these; the model
// finds each one that is there, and does without the others:
//   using Device;  // its device interface, derived from DeviceAPIInterface
//   struct State;  // what applying a configuration leaves for the hooks below
//   static void bringUp(Device&);  // before the model thread first starts
//   static void configure(Device&, const Configuration&, State&);  // instead
//                  // of writing the translation; the model thread waits
//   static void toChip(const State&, std::vector<InputEvent>&);  // before
//                  // every write
//   static void fromChip(const State&, std::vector<OutputEvent>&);  // after
//                  // every read; such a device's output is not streamed
// The hooks are static, so that none runs on a model under construction.
template <class Family>
class ChipModel {
  static_assert(checkedModelFamily<Family>, "ChipModel<Family> needs a chipkit::ModelFamily");

 public:
  using InputEvent = typename Family::InputEvent;
  using OutputEvent = typename Family::OutputEvent;
  using Configuration = typename Family::Configuration;
  using Device = typename detail::FamilyDevice<Family>::type;
  using State = typename detail::FamilyState<Family>::type;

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

 protected:
  // Stops the model thread after its current cycle, or starts it again.
  void stopModelThread();
  void startModelThread();
  // A copy of what the family's hooks keep, taken while no configuration is
  // being applied.
  State familyState() const;

 private:
  using InputBatch = std::shared_ptr<std::vector<InputEvent>>;

  static Device& broughtUp(Device& device);
  void stopThread();
  void startThread();
  // For the process's end; false once it has come.
  bool enlistThread();
  void configure(const Configuration& config);
  void toChip(std::vector<InputEvent>& events) const;
  void fromChip(std::vector<OutputEvent>& events) const;

  // Makes input to the sink node, output of the device and a stop wake the
  // model thread; returns whether the device tells of its output.
  bool listenForWork();
  // The input of one cycle: one batch from the sink node, waited for only
  // while the device has no output and cannot tell of it.
  std::vector<InputEvent> takeInput(bool outputFlowing);
  void writeInput(const std::vector<InputEvent>& input);
  void writeFromSinkReadToSource();
  void runCycles();

  Device& device;
  graph::nodes::BasicSinkNode<InputEvent> sinkNode;
  graph::nodes::BasicSourceNode<OutputEvent> sourceNode;
  // Changed only by applying a configuration, while the model thread is
  // stopped; the mutex keeps the callers' own reads and writes off it then,
  // and callers that stop or start the thread off each other. The model
  // thread never takes it.
  mutable std::mutex stateMutex;
  [[no_unique_address]] State state;
  std::atomic<bool> running{true};
  // Whether the device hands its output straight to the source node.
  bool streaming = false;
  ThreadFailure failure;
  // Noticed by every input batch, by the device's output where it tells of
  // it, and by a stop; the model thread sleeps on it while all is quiet.
  const std::shared_ptr<vessa::Wakeup> wakeup = std::make_shared<vessa::Wakeup>();
  const bool deviceTellsOfOutput;
  std::thread modelThread;
  // Last, so that it goes first, after the destructor has discharged it.
  vessa::ThreadEnlistment enlistment;
};

}  // namespace chipkit
