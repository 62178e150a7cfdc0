// The helvo1 dev kit in the device registry, and the filter nodes over helvo1
// events in the filter-node factory.

#include "device/Registrars.h"
#include "graph/EventFilterNodeFactory.h"
#include "graph/nodes/Converters.h"
#include "graph/nodes/Helvo1NeuronSelectNode.h"
#include "helvo1/Helvo1Events.h"
#include "helvo1/Helvo1Model.h"

namespace {

using helvo1::HELVO1_BOARD_NAME;

// These objects do their work in their constructors, which run during static initialization, so
// nothing else refers to them. The three share one board name as their key, which ties discoverer,
// builder and store helper to the same kit.
const device::DiscovererRegistrar<helvo1::Helvo1Discoverer> discovererRegistrar(HELVO1_BOARD_NAME);
const device::DeviceBuilderRegistrar<helvo1::Helvo1Model> builderRegistrar(HELVO1_BOARD_NAME);
const device::DeviceStoreHelperRegistrar<helvo1::Helvo1Model> storeHelperRegistrar(HELVO1_BOARD_NAME);

}  // namespace

GRAPH_REGISTER_FILTER_NODE(
    "Helvo1NeuronSelect",
    graph::defaultConstructibleFilter<graph::nodes::Helvo1NeuronSelectNode<helvo1::Helvo1Event>>);
// The extra parentheses keep the comma between the template arguments from being read as a macro
// argument separator; the node above has one template argument and needs none.
GRAPH_REGISTER_FILTER_NODE("Helvo1EventToOstrelConverter",
                           (graph::nodes::helvo1EventToOstrelConverter<helvo1::Helvo1Event, helvo1::Spike>));
GRAPH_REGISTER_FILTER_NODE(
    "Helvo1TimestampWrapEventFilter",
    (graph::nodes::helvo1TimestampWrapEventFilter<helvo1::Helvo1Event, helvo1::TimestampWrapEvent>));
