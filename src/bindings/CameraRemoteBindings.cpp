// Remote binding rules of the cameras, of their source node and of the
// camera event and counter sink held in another node's store.

#include "camera/event/DvsEvent.h"
#include "camera/inivation/Davis.h"
#include "camera/inivation/DvXplorer.h"
#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/EventCounterSink.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Remote.h"

RUVEX_BIND_REMOTE_TYPE(camera::event::DvsEvent);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::BasicSourceNode<camera::event::DvsEvent>);
RUVEX_BIND_REMOTE_TYPE(graph::nodes::EventCounterSink<camera::event::DvsEvent>);
RUVEX_BIND_REMOTE_TYPE(camera::inivation::Davis);
RUVEX_BIND_REMOTE_TYPE(camera::inivation::DvXplorer);
