#include "device/DeviceFactory.h"

#include <stdexcept>

#include "vessa/Logger.h"

namespace device {

DeviceFactory& DeviceFactory::getInstance() {
  // Never destroyed: a call served while the process exits may still open.
  static auto* const factory = new DeviceFactory;
  return *factory;
}

// Made at the library's load, before any thread of it runs.
[[maybe_unused]] const DeviceFactory& factoryAtLoad = DeviceFactory::getInstance();

void DeviceFactory::registerDeviceBuilder(const std::string& name, Builder builder) {
  vessa::Logger("device::DeviceInterfaceFactory").debug("registerDeviceBuilder registering for " + name);
  builders[name] = std::move(builder);
}

std::any DeviceFactory::getDevice(const DeviceInfo& info) const {
  const vessa::Logger log("device::DeviceFactory");
  const auto found = builders.find(info.device_type_name);
  if (found == builders.end()) {
    const std::string text = "Device builder missing for: " + info.device_type_name;
    log.fatal("getDevice " + text);
    throw std::runtime_error(text);
  }
  log.debug("getDevice retrieve for " + info.device_type_name);
  return found->second(info);
}

}  // namespace device
