// The simulated chip's events and graph nodes in a test build of the module,
// registered as a chip family registers its own, so that Python tests can
// drive graphs with real event batches.

#include <chrono>
#include <stdexcept>
#include <thread>

#include "graph/EventFilterNodeFactory.h"
#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/Converters.h"
#include "graph/nodes/EventTypeFilterNode.h"
#include "graph/nodes/MemberSelectNode.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "sim/SimEvents.h"

namespace {

using simchip::event::OutputEvent;
using Batch = graph::nodes::Batch<OutputEvent>;

// A node whose every step with input fails, as a node with a fault would.
std::unique_ptr<vessa::NodeInterface> failingNode() {
  return std::make_unique<graph::nodes::FunctionFilter<Batch, Batch>>(
      [](const Batch&) -> Batch { throw std::runtime_error("simulated node failure"); });
}

// A node whose every step with input takes a second, as a node busy with a
// large batch would: the graph's other users wait for that step.
std::unique_ptr<vessa::NodeInterface> slowNode() {
  return std::make_unique<graph::nodes::FunctionFilter<Batch, Batch>>([](const Batch& batch) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return batch;
  });
}

}  // namespace

GRAPH_REGISTER_FILTER_NODE("SimchipMemberSelect",
                           graph::defaultConstructibleFilter<graph::nodes::MemberSelectNode<OutputEvent>>);
GRAPH_REGISTER_FILTER_NODE("SimchipEventTypeFilter",
                           graph::defaultConstructibleFilter<graph::nodes::EventTypeFilterNode<OutputEvent>>);
GRAPH_REGISTER_FILTER_NODE("SimchipForward", graph::nodes::forward<OutputEvent>);
GRAPH_REGISTER_FILTER_NODE("SimchipFailing", failingNode);
GRAPH_REGISTER_FILTER_NODE("SimchipSlow", slowNode);

RUVEX_BIND_LOCAL_TYPE(simchip::event::OutputEvent);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::BasicSourceNode<simchip::event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::BufferSinkNode<simchip::event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::BufferSinkNode<simchip::event::Spike>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::MemberSelectNode<simchip::event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventTypeFilterNode<simchip::event::OutputEvent>);
