#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "graph/nodes/BasicSinkNode.h"
#include "graph/nodes/BasicSourceNode.h"
#include "ruvex/Meta.h"
#include "tarsk2b/Tarsk2bDeviceAPIInterface.h"
#include "tarsk2b/configuration/TarskConfiguration.h"

namespace tarsk2b {

// Drives one tarsk2b chip over its device: checks and applies configurations,
// and moves events between its two graph nodes and the device on a thread of
// its own, from construction to destruction.
class Tarsk2bModel {
 public:
  explicit Tarsk2bModel(Tarsk2bDeviceAPIInterface& device);
  Tarsk2bModel(const Tarsk2bModel&) = delete;
  Tarsk2bModel& operator=(const Tarsk2bModel&) = delete;
  // Ends the model thread after its current cycle, then lets the nodes go.
  ~Tarsk2bModel();

  // Validates, translates and writes the configuration on the caller's thread;
  // an invalid one raises std::runtime_error with the validation report and
  // nothing reaches the device.
  void applyConfiguration(const configuration::TarskConfiguration& config);

  // Straight to the device on the caller's thread. Output taken here does not
  // reach the source node.
  std::vector<event::OutputEvent> read();
  void write(std::vector<event::InputEvent>& events);

  graph::nodes::BasicSourceNode<event::OutputEvent>& getSourceNode() { return sourceNode; }
  graph::nodes::BasicSinkNode<event::InputEvent>& getSinkNode() { return sinkNode; }

 private:
  using InputBatch = std::shared_ptr<std::vector<event::InputEvent>>;

  // The input of one cycle: one batch from the sink node, waited for only
  // while the device has no output.
  std::vector<event::InputEvent> takeInput(bool outputFlowing);
  void writeInput(const std::vector<event::InputEvent>& input);
  void writeFromSinkReadToSource();

  Tarsk2bDeviceAPIInterface& device;
  graph::nodes::BasicSinkNode<event::InputEvent> sinkNode;
  graph::nodes::BasicSourceNode<event::OutputEvent> sourceNode;
  std::atomic<bool> running{true};
  std::thread modelThread;
};

}  // namespace tarsk2b

template <>
struct ruvex::MetaFunctionHolder<tarsk2b::Tarsk2bModel> {
  using M = tarsk2b::Tarsk2bModel;
  static constexpr auto memberFuncs =
      std::make_tuple(method("read", &M::read), method("write", &M::write),
                      method("applyConfiguration", &M::applyConfiguration),
                      method("getSourceNode", &M::getSourceNode), method("getSinkNode", &M::getSinkNode));
};
