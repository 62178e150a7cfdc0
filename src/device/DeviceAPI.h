#pragma once

#include <string>

namespace device {

// The common base of the chip families' device interfaces; each family adds
// its own read of output events and write of input events.
class DeviceAPI {
 public:
  virtual ~DeviceAPI() = default;
  virtual std::string getDeviceTypeName() const { return "generic device"; }
};

}  // namespace device
