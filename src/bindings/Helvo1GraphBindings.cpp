// The graph nodes over helvo1 events that Python creates: the buffer sink
// and the neuron select. The model's source node is reached only through the
// model's proxy.

#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/Helvo1NeuronSelectNode.h"
#include "helvo1/Helvo1Events.h"
#include "ruvex/python/Binder.h"
#include "ruvex/python/Local.h"

RUVEX_BIND_LOCAL_TYPE(graph::nodes::BufferSinkNode<helvo1::Helvo1Event>);
RUVEX_BIND_LOCAL_TYPE(graph::nodes::Helvo1NeuronSelectNode<helvo1::Helvo1Event>);
