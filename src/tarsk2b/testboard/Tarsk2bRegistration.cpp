// The tarsk2b test board in the device registry, and the filter nodes over
// tarsk2b output events in the filter-node factory.

#include "device/Registrars.h"
#include "graph/EventFilterNodeFactory.h"
#include "graph/nodes/Converters.h"
#include "graph/nodes/MemberSelectNode.h"
#include "tarsk2b/event/OutputEvents.h"
#include "tarsk2b/testboard/Tarsk2bTestboard.h"

namespace {

using tarsk2bTestboard::TARSK2B_TESTBOARD_NAME;
using tarsk2bTestboard::Tarsk2bTestboard;
namespace event = tarsk2b::event;

const device::DiscovererRegistrar<tarsk2bTestboard::Tarsk2bTestboardDiscoverer> discovererRegistrar(
    TARSK2B_TESTBOARD_NAME);
const device::DeviceBuilderRegistrar<Tarsk2bTestboard> builderRegistrar(TARSK2B_TESTBOARD_NAME);
const device::DeviceStoreHelperRegistrar<Tarsk2bTestboard> storeHelperRegistrar(TARSK2B_TESTBOARD_NAME);

}  // namespace

GRAPH_REGISTER_FILTER_NODE(
    "Tarsk2bMemberSelect",
    graph::defaultConstructibleFilter<graph::nodes::MemberSelectNode<event::OutputEvent>>);
GRAPH_REGISTER_FILTER_NODE(
    "Tarsk2bDvsToOstrelConverter",
    (graph::nodes::tarskOutputEventToDvsOstrelConverter<event::OutputEvent, event::DvsEvent, event::Spike>));
