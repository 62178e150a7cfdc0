#pragma once

// The source form of a filter node with the operations that take boxed input
// handles from Python and remote callers.

#include <memory>
#include <vector>

#include "graph/nodes/Handles.h"
#include "vessa/FilterInterface.h"

namespace graph::nodes {

template <class B>
class SourceNode : public vessa::SourceInterface<B> {
 public:
  using vessa::SourceInterface<B>::addDestination;
  using vessa::SourceInterface<B>::removeDestination;

  bool addDestination(ruvex::BoxedPtr destination) {
    return addDestination(detail::unboxHandle(destination));
  }
  bool removeDestination(ruvex::BoxedPtr destination) {
    return removeDestination(detail::unboxHandle(destination));
  }
};

}  // namespace graph::nodes
