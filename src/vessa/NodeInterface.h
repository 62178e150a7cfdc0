#pragma once

// The abstract graph node. Graphs, the node factory and the Python layer
// handle every node through it without knowing its event types.

#include <any>

namespace vessa {

class NodeInterface {
 public:
  virtual ~NodeInterface() = default;
  // One processing step; nodes fed or drained from outside the graph do nothing.
  virtual void apply() {}
  // The address of the node's input handle, the only name of its input outside it.
  virtual const std::any* getInputChannel() const = 0;
  virtual bool connectTo(NodeInterface& next) = 0;
  virtual bool disconnectFrom(NodeInterface& next) = 0;
  virtual bool addDestination(const std::any* handle) = 0;
  virtual bool removeDestination(const std::any* handle) = 0;
};

}  // namespace vessa
