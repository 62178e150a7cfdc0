#pragma once

// A filter node that turns each input batch into one output batch through a
// fixed function: converters between event types and batch thinners.

#include <functional>
#include <utility>
#include <vector>

#include "graph/nodes/Handles.h"
#include "vessa/FilterInterface.h"

namespace graph::nodes {

template <class In, class Out>
class FunctionFilter : public vessa::FilterInterface<In, Out> {
 public:
  using Transform = std::function<Out(const In&)>;

  explicit FunctionFilter(Transform transform) : transform(std::move(transform)) {}
  ~FunctionFilter() override { detail::revokeHandleBoxes(this->getInputChannel()); }

  // Converts every queued batch, in order, and hands the results to each
  // destination in one bulk put; never waits.
  void apply() override {
    std::vector<Out> results;
    while (auto batch = this->inputChannel->tryReceive()) results.push_back(transform(*batch));
    this->forwardResultsInBulk(std::move(results));
  }

 private:
  const Transform transform;
};

}  // namespace graph::nodes
