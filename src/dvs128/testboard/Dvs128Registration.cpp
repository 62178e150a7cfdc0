// The dvs128 test board in the device registry, and the viewer converter of
// dvs128 output events in the filter-node factory.

#include "device/Registrars.h"
#include "dvs128/event/Events.h"
#include "dvs128/testboard/Dvs128Testboard.h"
#include "graph/EventFilterNodeFactory.h"
#include "graph/nodes/Converters.h"

namespace {

using dvs128Testboard::DVS128_TEST_BOARD_NAME;
using dvs128Testboard::Dvs128Testboard;
namespace event = dvs128::event;

const device::DiscovererRegistrar<dvs128Testboard::Dvs128TestboardDiscoverer> discovererRegistrar(
    DVS128_TEST_BOARD_NAME);
const device::DeviceBuilderRegistrar<Dvs128Testboard> builderRegistrar(DVS128_TEST_BOARD_NAME);
const device::DeviceStoreHelperRegistrar<Dvs128Testboard> storeHelperRegistrar(DVS128_TEST_BOARD_NAME);

}  // namespace

GRAPH_REGISTER_FILTER_NODE("Dvs128DvsToOstrelConverter",
                           (graph::nodes::dvsToOstrelConverter<event::OutputEvent, event::DvsEvent>));
