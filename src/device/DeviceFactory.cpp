#include "device/DeviceFactory.h"

#include <log4cpp/Category.hh>
#include <stdexcept>

namespace device {

DeviceFactory& DeviceFactory::getInstance() {
  // Never destroyed: a call served while the process exits may still open.
  static auto* const factory = new DeviceFactory;
  return *factory;
}

void DeviceFactory::registerDeviceBuilder(const std::string& name, Builder builder) {
  log4cpp::Category::getInstance("device::DeviceInterfaceFactory")
      .debug("registerDeviceBuilder registering for " + name);
  builders[name] = std::move(builder);
}

std::any DeviceFactory::getDevice(const DeviceInfo& info) const {
  auto& log = log4cpp::Category::getInstance("device::DeviceFactory");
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
