#pragma once

// The filter form of a node whose input and output batches are of one type,
// with the operations that take boxed input handles from Python and remote
// callers. Its boxes are withdrawn when it goes.

#include "graph/nodes/Handles.h"
#include "vessa/FilterInterface.h"

namespace graph::nodes {

template <class B>
class FilterNode : public vessa::FilterInterface<B, B> {
 public:
  using vessa::NodeInterface::addDestination;
  using vessa::NodeInterface::removeDestination;

  ~FilterNode() override { detail::revokeHandleBoxes(this->getInputChannel()); }

  ruvex::BoxedPtr getInput() const noexcept { return detail::boxHandle(this->getInputChannel()); }
  bool addDestination(ruvex::BoxedPtr destination) { return addDestination(detail::unboxHandle(destination)); }
  bool removeDestination(ruvex::BoxedPtr destination) {
    return removeDestination(detail::unboxHandle(destination));
  }
};

}  // namespace graph::nodes
