// The tarsk2 dev kit in the device registry, and the filter nodes over tarsk2
// events in the filter-node factory.

#include "camera/event/DvsEvent.h"
#include "device/Registrars.h"
#include "graph/EventFilterNodeFactory.h"
#include "graph/nodes/Converters.h"
#include "graph/nodes/MemberSelectNode.h"
#include "tarsk2/devkit/Tarsk2DaughterBoard.h"
#include "tarsk2/event/InputEvents.h"
#include "tarsk2/event/OutputEvents.h"

namespace {

using tarsk2::TARSK2_BOARD_NAME;
using tarsk2::Tarsk2DevKit;

const device::DiscovererRegistrar<tarsk2::Tarsk2Discoverer> discovererRegistrar(TARSK2_BOARD_NAME);
const device::DeviceBuilderRegistrar<Tarsk2DevKit> builderRegistrar(TARSK2_BOARD_NAME);
const device::DeviceStoreHelperRegistrar<Tarsk2DevKit> storeHelperRegistrar(TARSK2_BOARD_NAME);

}  // namespace

GRAPH_REGISTER_FILTER_NODE(
    "Tarsk2MemberSelect",
    graph::defaultConstructibleFilter<graph::nodes::MemberSelectNode<tarsk2::event::OutputEvent>>);
GRAPH_REGISTER_FILTER_NODE("Tarsk2DvsToOstrelConverter",
                           (graph::nodes::tarskOutputEventToDvsOstrelConverter<
                               tarsk2::event::OutputEvent, tarsk2::event::DvsEvent, tarsk2::event::Spike>));
// The chip takes camera events as sensor input of its own.
GRAPH_REGISTER_FILTER_NODE("cameraToTarsk2Input",
                           (graph::nodes::cameraToTarsk2InputConverter<
                               camera::event::DvsEvent, tarsk2::event::InputEvent, tarsk2::event::DvsEvent>));
