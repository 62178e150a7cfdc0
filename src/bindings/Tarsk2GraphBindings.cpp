// The graph nodes over the tarsk2 events, in a unit of their own: the type
// filter over the output kinds is a large instantiation.

#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/EventCounterSink.h"
#include "graph/nodes/EventTypeFilterNode.h"
#include "graph/nodes/MemberSelectNode.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"
#include "tarsk2/event/InputEvents.h"
#include "tarsk2/event/OutputEvents.h"

RUVEX_BIND_LOCAL_TYPE(graph::nodes::BufferSinkNode<tarsk2::event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventCounterSink<tarsk2::event::OutputEvent>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::EventCounterSink<tarsk2::event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventCounterSink<tarsk2::event::InputEvent>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::EventCounterSink<tarsk2::event::InputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventTypeFilterNode<tarsk2::event::OutputEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::MemberSelectNode<tarsk2::event::OutputEvent>);
