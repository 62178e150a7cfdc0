#pragma once

// The discoverers of the iniVation cameras: each lists the attached USB
// devices of its camera's ids, named with its type name.

#include <vector>

#include "device/DeviceDiscovererInterface.h"

namespace camera::inivation {

class Davis240Discoverer : public device::DeviceDiscovererInterface {
 public:
  std::vector<device::DeviceInfo> getDevices() const override;
};

class Davis346Discoverer : public device::DeviceDiscovererInterface {
 public:
  std::vector<device::DeviceInfo> getDevices() const override;
};

class DvXplorerDiscoverer : public device::DeviceDiscovererInterface {
 public:
  std::vector<device::DeviceInfo> getDevices() const override;
};

}  // namespace camera::inivation
