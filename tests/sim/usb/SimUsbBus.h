#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/SimForkSafe.h"
#include "sim/usb/SimUsbDevice.h"

namespace sim::usb {

// The process-wide simulated bus that the libusb functions of this library
// see. Tests plug devices in and out; device lists show what is plugged in at
// that moment.
class SimUsbBus {
 public:
  static SimUsbBus& instance();

  // Attaches the device at the next free address of the bus number.
  template <class Device>
  std::shared_ptr<Device> plug(std::shared_ptr<Device> device, std::uint8_t busNumber = 1) {
    attach(device, busNumber);
    return device;
  }
  void attach(std::shared_ptr<SimUsbDevice> device, std::uint8_t busNumber = 1);
  // Pending and later transfers of the device end as on a real unplug.
  void unplug(SimUsbDevice& device);
  void unplugAll();
  std::vector<std::shared_ptr<SimUsbDevice>> attachedDevices() const;

  // Uses of the libusb functions that real libusb leaves undefined (closing a
  // handle or ending a context with transfers in flight, freeing a transfer in
  // flight, ...). Tests expect none.
  void reportMisuse(std::string what);
  std::vector<std::string> misuses() const;
  void clearMisuses();

 private:
  SimUsbBus() = default;
  static SimUsbBus theBus;
  std::uint8_t freeAddress(std::uint8_t busNumber);

  mutable sim::ForkSafeMutex mutex;
  std::vector<std::shared_ptr<SimUsbDevice>> devices;
  std::vector<std::string> misuseReports;
  std::uint8_t lastAddress = 1;
};

}  // namespace sim::usb
