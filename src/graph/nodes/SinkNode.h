#pragma once

// The sink form of a filter node, which hands out its input handle boxed for
// Python and remote callers.

#include "graph/nodes/Handles.h"
#include "vessa/FilterInterface.h"

namespace graph::nodes {

template <class B>
class SinkNode : public vessa::SinkInterface<B> {
 public:
  ~SinkNode() override { detail::revokeHandleBoxes(this->getInputChannel()); }

  ruvex::BoxedPtr getInput() const noexcept { return detail::boxHandle(this->getInputChannel()); }
};

}  // namespace graph::nodes
