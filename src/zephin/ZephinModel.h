#pragma once

// The host-side model of one zephin chip: it programs the chip from a
// configuration and moves events between the dataflow graph and the chip on a
// thread of its own. With the second synaptic current the chip holds filler
// neurons after the reservoir; the model moves readout-neuron ids between the
// user's numbering and the chip's.

#include <atomic>
#include <thread>
#include <vector>

#include "chipkit/ChipModel.h"
#include "graph/nodes/BasicSinkNode.h"
#include "graph/nodes/BasicSourceNode.h"
#include "ruvex/Meta.h"
#include "zephin/ZephinDeviceAPIInterface.h"
#include "zephin/configuration/ZephinConfiguration.h"

namespace zephin {

class ZephinModel {
 public:
  // Powers the chip on, checks that it answers and starts the model thread;
  // raises "Failed to communicate with Zephin!" when the chip does not answer.
  explicit ZephinModel(ZephinDeviceAPIInterface& device);
  ZephinModel(const ZephinModel&) = delete;
  ZephinModel& operator=(const ZephinModel&) = delete;
  ~ZephinModel();

  // Validates and programs the configuration. An invalid one raises its
  // report and reaches nothing; a failure while programming raises with what
  // had been written, and leaves the model thread stopped.
  void applyConfiguration(const configuration::ZephinConfiguration& config);
  // The configuration last applied, as the caller gave it.
  configuration::ZephinConfiguration getConfiguration() const noexcept { return configuration; }
  // Straight to the device on the caller's thread, in the chip's numbering.
  void write(std::vector<event::InputEvent> events);
  // Every output event the device has, in the user's numbering.
  std::vector<event::OutputEvent> read();

  graph::nodes::BasicSourceNode<event::OutputEvent>& getSourceNode() noexcept { return sourceNode; }
  graph::nodes::BasicSinkNode<event::InputEvent>& getSinkNode() noexcept { return sinkNode; }

  void startRwThread();
  void stopRwThread();

 private:
  void renumberForChip(std::vector<event::InputEvent>& events) const;
  void runPasses();
  void assertRunning() const { failure.raiseIfFailed(); }

  configuration::ZephinConfiguration configuration;
  int fillerNeuronCount = 0;
  ZephinDeviceAPIInterface& device;
  graph::nodes::BasicSinkNode<event::InputEvent> sinkNode;
  graph::nodes::BasicSourceNode<event::OutputEvent> sourceNode;
  std::atomic<bool> running{true};
  chipkit::ThreadFailure failure;
  std::thread rwThread;
};

}  // namespace zephin

template <>
struct ruvex::MetaFunctionHolder<zephin::ZephinModel> {
  using M = zephin::ZephinModel;
  static constexpr auto memberFuncs = std::make_tuple(
      method("applyConfiguration", &M::applyConfiguration, parameters("config")),
      method("getConfiguration", &M::getConfiguration), method("write", &M::write, parameters("events")),
      method("getSourceNode", &M::getSourceNode), method("getSinkNode", &M::getSinkNode));
};
