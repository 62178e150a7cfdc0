#include "device/DeviceRegistry.h"

namespace device {

std::map<std::string, std::unique_ptr<DeviceDiscovererInterface>>& getDiscoverers() {
  static std::map<std::string, std::unique_ptr<DeviceDiscovererInterface>> discoverers;
  return discoverers;
}

std::map<std::string, DeviceStoreHelper>& getDeviceStoreHelpers() {
  static std::map<std::string, DeviceStoreHelper> deviceStoreHelpers;
  return deviceStoreHelpers;
}

}  // namespace device
