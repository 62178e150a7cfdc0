#pragma once

#include <vector>

#include "device/DeviceInfo.h"

namespace device {

// Lists the attached devices of one kind, each with device_type_name set to
// the name the discoverer is registered under. Discoverers hold no state.
class DeviceDiscovererInterface {
 public:
  virtual ~DeviceDiscovererInterface() = default;
  virtual std::vector<DeviceInfo> getDevices() const = 0;
};

}  // namespace device
