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

// Made at the library's load, before any thread of it runs.
[[maybe_unused]] const auto& discoverersAtLoad = getDiscoverers();
[[maybe_unused]] const auto& deviceStoreHelpersAtLoad = getDeviceStoreHelpers();

}  // namespace device
