// The morvic dev kit in the device registry.

#include "device/Registrars.h"
#include "morvic/devkit/MorvicDevKit.h"

namespace {

using morvicDevKit::MORVIC_BOARD_NAME;
using morvicDevKit::MorvicDevKit;

const device::DiscovererRegistrar<morvicDevKit::MorvicDiscoverer> discovererRegistrar(MORVIC_BOARD_NAME);
const device::DeviceBuilderRegistrar<MorvicDevKit> builderRegistrar(MORVIC_BOARD_NAME);
const device::DeviceStoreHelperRegistrar<MorvicDevKit> storeHelperRegistrar(MORVIC_BOARD_NAME);

}  // namespace
