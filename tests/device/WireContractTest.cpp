// The served method table of the device controller, the element every main
// node's store holds: peers call by index, so every entry's position is part
// of the wire contract.

#include <gtest/gtest.h>

#include "device/DeviceController.h"
#include "support/MethodTables.h"

namespace {

using wirecontract::methodNames;
using wirecontract::MethodTable;
using wirecontract::Names;

WIRE_CONTRACT_TABLES(DeviceMethodTables,
                     MethodTable{
                         "DeviceController", methodNames<device::DeviceController>(),
                         Names{"get_unopened_devices", "get_opened_devices", "open_device", "close_device"}});

}  // namespace
