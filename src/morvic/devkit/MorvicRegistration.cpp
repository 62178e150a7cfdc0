// The morvic dev kit in the device registry, and the filter nodes over morvic
// events in the filter-node factory.

#include "device/Registrars.h"
#include "morvic/devkit/MorvicDevKit.h"
#include "morvic/event/Events.h"

namespace {

using morvicDevKit::MORVIC_BOARD_NAME;
using morvicDevKit::MorvicDevKit;

const device::DiscovererRegistrar<morvicDevKit::MorvicDiscoverer> discovererRegistrar(MORVIC_BOARD_NAME);
const device::DeviceBuilderRegistrar<MorvicDevKit> builderRegistrar(MORVIC_BOARD_NAME);
const device::DeviceStoreHelperRegistrar<MorvicDevKit> storeHelperRegistrar(MORVIC_BOARD_NAME);

}  // namespace

#define TALVO_TWIN morvic
#define TALVO_TWIN_TITLE "Morvic"
#include "tarsk/twin/FilterNodeKeys.inc"
#undef TALVO_TWIN_TITLE
#undef TALVO_TWIN
