#pragma once

#include <any>
#include <functional>
#include <map>
#include <string>

#include "device/DeviceInfo.h"

namespace device {

// The process-wide builders of device objects by device-type name. A builder
// returns a plain pointer to the new device held in a std::any; the store
// helper of the same name takes ownership of it.
class DeviceFactory {
 public:
  using Builder = std::function<std::any(const DeviceInfo&)>;

  static DeviceFactory& getInstance();
  virtual ~DeviceFactory() = default;

  // A later registration under the same name replaces the earlier one.
  void registerDeviceBuilder(const std::string& name, Builder builder);
  std::any getDevice(const DeviceInfo& info) const;
  bool hasDeviceBuilder(const std::string& name) const { return builders.count(name) != 0; }

 private:
  DeviceFactory() = default;
  std::map<std::string, Builder> builders;
};

}  // namespace device
