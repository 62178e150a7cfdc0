// The graph nodes over the zephin events: the model's sink and source node
// types, a buffer sink that Python drains, and the neuron-state sink. The
// event variants are bound first (their keys sort before the nodes'), each
// with the classes of its records, so that the nodes' signatures name them.

#include "graph/nodes/BasicSinkNode.h"
#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/BufferSinkNode.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"
#include "util/tensor/ArrayArchive.h"
#include "zephin/NeuronStateSinkNode.h"
#include "zephin/event/OutputEvents.h"

namespace zephin {

RUVEX_BIND_LOCAL_TYPE(event::InputEvent);
RUVEX_BIND_LOCAL_TYPE(event::OutputEvent);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::BasicSinkNode<event::InputEvent>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::BasicSinkNode<event::InputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::BasicSourceNode<event::OutputEvent>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::BasicSourceNode<event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::BufferSinkNode<event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(NeuronStateSinkNode);
RUVEX_BIND_REMOTE_TYPE(NeuronStateSinkNode);

}  // namespace zephin
