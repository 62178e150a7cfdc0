#pragma once

// The process-wide registries of the device layer besides the builders:
// discoverers and store helpers by device-type name, filled by the registrars
// while the module loads and only read afterwards.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "device/DeviceDiscovererInterface.h"
#include "ruvex/StoreRef.h"

namespace ruvex {
class Store;
}

namespace device {

// Takes the device out of the any (a plain pointer its builder made), inserts
// it into the store under the name and returns the new element's reference.
using DeviceStoreHelper = std::function<ruvex::StoreRef(std::any&, const std::string&, ruvex::Store&)>;

std::map<std::string, std::unique_ptr<DeviceDiscovererInterface>>& getDiscoverers();
std::map<std::string, DeviceStoreHelper>& getDeviceStoreHelpers();

}  // namespace device
