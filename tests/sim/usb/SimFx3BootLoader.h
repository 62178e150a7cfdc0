#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "sim/usb/SimUsbDevice.h"

namespace sim::usb {

// A blank FX3 controller in its built-in boot loader: vendor request 0xA0
// writes RAM at the address in wValue (low half) and wIndex (high half); the
// same request without data jumps to that address, after which the controller
// leaves the bus and comes back as the device its firmware makes of it.
class SimFx3BootLoader : public SimUsbDevice {
 public:
  static constexpr std::uint16_t Vendor = 0x04B4;
  static constexpr std::uint16_t Product = 0x00F3;

  struct RamWrite {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> data;
  };

  // `firmwareDevice` makes the device that appears after the jump; none when
  // empty.
  explicit SimFx3BootLoader(std::function<std::shared_ptr<SimUsbDevice>()> firmwareDevice = {});

  std::vector<RamWrite> ramWrites() const;
  std::optional<std::uint32_t> entryAddress() const;
  // The device that the controller came back as, once it has.
  std::shared_ptr<SimUsbDevice> reenumerated() const;

  bool hasEndpoint(std::uint8_t) const override { return false; }
  void afterCompletion() override;

 protected:
  TransferAnswer control(const ControlSetup& setup, const std::uint8_t* dataOut,
                         std::uint8_t* dataIn) override;

 private:
  std::function<std::shared_ptr<SimUsbDevice>()> makeFirmwareDevice;
  std::vector<RamWrite> writes;
  std::optional<std::uint32_t> entry;
  bool leaving = false;
  std::shared_ptr<SimUsbDevice> successor;
};

}  // namespace sim::usb
