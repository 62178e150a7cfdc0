// The graph nodes over the zephin events: the model's sink and source node
// types, a buffer sink that Python drains, and the neuron-state sink. The
// event records and variants have no keys of their own: the local binding of
// a node over them binds them first, each only once, so that the classes
// exist whichever node is bound first.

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
namespace {

template <class Event, class Node>
void bindNodeWithEvents(pybind11::module_& root) {
  ruvex::python::Local::addType<Event>(root);
  ruvex::python::Local::addType<Node>(root);
}

}  // namespace

// The key is the node type's text as written here, as for
// RUVEX_BIND_LOCAL_TYPE: the family's keys leave out its own namespace.
#define ZEPHIN_BIND_NODE_WITH_EVENTS(Event, ...) \
  RUVEX_PYTHON_REGISTRATION("ruvex_bind_local_type_" #__VA_ARGS__, bindNodeWithEvents<Event, __VA_ARGS__>)

ZEPHIN_BIND_NODE_WITH_EVENTS(event::InputEvent, graph::nodes::BasicSinkNode<event::InputEvent>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::BasicSinkNode<event::InputEvent>);
ZEPHIN_BIND_NODE_WITH_EVENTS(event::OutputEvent, graph::nodes::BasicSourceNode<event::OutputEvent>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::BasicSourceNode<event::OutputEvent>);
ZEPHIN_BIND_NODE_WITH_EVENTS(event::OutputEvent, graph::nodes::BufferSinkNode<event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(NeuronStateSinkNode);
RUVEX_BIND_REMOTE_TYPE(NeuronStateSinkNode);

}  // namespace zephin
