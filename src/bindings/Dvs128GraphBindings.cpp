// The graph nodes over the dvs128 events.

#include "dvs128/event/Events.h"
#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/EventCounterSink.h"
#include "graph/nodes/EventTypeFilterNode.h"
#include "graph/nodes/MemberSelectNode.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"

// Instantiates the graph's node templates over the dvs128 variants; buffering, type filtering and
// member selection are bound for output events alone.
RUVEX_BIND_LOCAL_TYPE(graph::nodes::BufferSinkNode<dvs128::event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventCounterSink<dvs128::event::OutputEvent>);
// Only the counter sinks are bound twice, as a local class and by a remote rule, for output and
// input events alike.
RUVEX_BIND_REMOTE_TYPE(graph::nodes::EventCounterSink<dvs128::event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventCounterSink<dvs128::event::InputEvent>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::EventCounterSink<dvs128::event::InputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventTypeFilterNode<dvs128::event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::MemberSelectNode<dvs128::event::OutputEvent>);
