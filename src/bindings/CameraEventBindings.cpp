// Python classes of the camera event and of the graph nodes over camera
// events: the crop, decimate and rescale nodes with the rescaling
// coefficient, and the counter and buffer sinks.

#include "camera/event/DvsEvent.h"
#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/EventCounterSink.h"
#include "graph/nodes/EventCropNode.h"
#include "graph/nodes/EventDecimateNode.h"
#include "graph/nodes/EventRescaleNode.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"

RUVEX_BIND_LOCAL_TYPE(camera::event::DvsEvent);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventCounterSink<camera::event::DvsEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::BufferSinkNode<camera::event::DvsEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventCropNode<camera::event::DvsEvent>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventDecimateNode<camera::event::DvsEvent>);
RUVEX_BIND_FREE_FUNCTION_NAMED("graph::nodes::detail::rescalingCoefficient",
                               &graph::nodes::rescalingCoefficient, ruvex::parameters("a", "b", "c", "d"));
RUVEX_BIND_LOCAL_TYPE(graph::nodes::EventRescaleNode<camera::event::DvsEvent>);
