#pragma once

#include <cstdint>
#include <string>

#include "sim/usb/SimUsbDevice.h"

namespace sim::usb {

// A device that only shows its ids and serial number: it has no endpoints
// and stalls every control request. It stands on the bus for devices that
// the project drives through another layer (the cameras, behind the
// event-camera library layer), so that listing by ids finds them.
class SimPlainUsbDevice : public SimUsbDevice {
 public:
  using SimUsbDevice::SimUsbDevice;

  bool hasEndpoint(std::uint8_t /*endpoint*/) const override { return false; }

 protected:
  TransferAnswer control(const ControlSetup& /*setup*/, const std::uint8_t* /*dataOut*/,
                         std::uint8_t* /*dataIn*/) override {
    return TransferAnswer::stall();
  }
};

}  // namespace sim::usb
