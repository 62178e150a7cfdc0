// The graph nodes over the tarsk2b events: a unit of their own, because the
// type filter over the fourteen output kinds is one of the largest
// instantiations of the module and compiles in parallel with the rest.

#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/EventCounterSink.h"
#include "graph/nodes/EventTypeFilterNode.h"
#include "graph/nodes/MemberSelectNode.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"
#include "tarsk2b/event/InputEvents.h"
#include "tarsk2b/event/OutputEvents.h"

RUVEX_BIND_LOCAL_TYPE(graph::nodes::BufferSinkNode<tarsk2b::event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventCounterSink<tarsk2b::event::OutputEvent>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::EventCounterSink<tarsk2b::event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventCounterSink<tarsk2b::event::InputEvent>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::EventCounterSink<tarsk2b::event::InputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventTypeFilterNode<tarsk2b::event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::MemberSelectNode<tarsk2b::event::OutputEvent>);
