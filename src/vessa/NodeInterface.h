#pragma once

// The abstract graph node. Graphs, the node factory and the Python layer
// handle every node through it without knowing its event types. A node is
// bound to the process that made it (ProcessBound): its channels may have
// waiters, and some nodes own threads and sockets.

#include <any>
#include <memory>

#include "vessa/ProcessBound.h"
#include "vessa/Wakeup.h"

namespace vessa {

class NodeInterface : public ProcessBound {
 public:
  ~NodeInterface() override = default;
  // One processing step; nodes fed or drained from outside the graph do nothing.
  virtual void apply() {}
  // The address of the node's input handle, the only name of its input outside it.
  virtual const std::any* getInputChannel() const = 0;
  virtual bool connectTo(NodeInterface& next) = 0;
  virtual bool disconnectFrom(NodeInterface& next) = 0;
  virtual bool addDestination(const std::any* handle) = 0;
  virtual bool removeDestination(const std::any* handle) = 0;
  // A runner that sleeps while the graph is idle watches the node's input: a
  // put into it notifies the watcher (none: stop notifying). A node without
  // an input of its own has nothing to watch.
  virtual void watchInput(std::shared_ptr<Wakeup> /*watcher*/) {}
  // Whether input is still queued after a step, so that the runner steps
  // again instead of sleeping. A node that keeps its input on purpose until
  // something else changes says false.
  virtual bool holdsQueuedInput() const { return false; }
};

}  // namespace vessa
