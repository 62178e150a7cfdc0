#include "device/DeviceRegistry.h"

namespace device {

std::map<std::string, std::unique_ptr<DeviceDiscovererInterface>>& getDiscoverers() {
  // Never destroyed: a listing served while the process exits finds them.
  static auto* const discoverers = new std::map<std::string, std::unique_ptr<DeviceDiscovererInterface>>;
  return *discoverers;
}

std::map<std::string, DeviceStoreHelper>& getDeviceStoreHelpers() {
  static auto* const deviceStoreHelpers = new std::map<std::string, DeviceStoreHelper>;
  return *deviceStoreHelpers;
}

}  // namespace device
