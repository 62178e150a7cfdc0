// Python classes of the dataflow graph: the event filter graph and the nodes
// over the viewer's event record.

#include "graph/EventFilterGraph.h"
#include "graph/nodes/EventCounterSink.h"
#include "graph/nodes/SplittingNode.h"
#include "ostrel/Event.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/InterpreterWaits.h"
#include "ruvex/python/Local.h"
#include "ruvex/python/Remote.h"

namespace {

// Buffer sinks and graph runners wait without the interpreter lock.
[[maybe_unused]] const bool interpreterWaitsInstalled = (ruvex::python::installInterpreterWaits(), true);

}  // namespace

RUVEX_BIND_LOCAL_TYPE(graph::EventFilterGraph);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventCounterSink<ostrel::Event>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::EventCounterSink<ostrel::Event>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::SplittingNode<ostrel::Event>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::SplittingNode<ostrel::Event>);
