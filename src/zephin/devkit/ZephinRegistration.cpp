// The zephin dev kit in the device registry: found by its daughter board's
// chip set, opened as the mother board that carries it.

#include "device/Registrars.h"
#include "zephin/devkit/ZephinDaughterBoard.h"

namespace {

using DevKit = motherBoard::MotherBoard<zephin::ZephinDaughterBoard>;
using zephin::ZEPHIN_BOARD_NAME;

const device::DiscovererRegistrar<zephin::ZephinDiscoverer> discovererRegistrar(ZEPHIN_BOARD_NAME);
const device::DeviceBuilderRegistrar<DevKit> builderRegistrar(ZEPHIN_BOARD_NAME);
const device::DeviceStoreHelperRegistrar<DevKit> storeHelperRegistrar(ZEPHIN_BOARD_NAME);

}  // namespace
