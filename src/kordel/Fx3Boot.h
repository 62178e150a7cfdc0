#pragma once

#include <memory>
#include <string>
#include <vector>

#include "usb/LibUSBDevice.h"

namespace kordel {

// Writes [first, last) to the RAM of an FX3 in its boot loader, from `address`
// on, in chunks of at most 2048 bytes; 0 on success, -1 on failure.
int fx3RamWrite(usb::LibUSBDevice& device, usb::ConstByteIterator first, usb::ConstByteIterator last,
                unsigned address);

// Brings a blank FX3 controller (its boot loader) to life with a boot image.
class Fx3Boot {
 public:
  explicit Fx3Boot(std::unique_ptr<usb::LibUSBDevice> device);

  // 0 after the jump to the image's entry point, -3 when a RAM write failed,
  // -4 when the image's checksum does not match its data. Throws
  // std::invalid_argument for a file that is no valid boot image (before
  // anything is sent) and std::runtime_error on a second boot.
  int configure(const std::string& path);

 private:
  std::unique_ptr<usb::LibUSBDevice> device;
  bool programmed = false;
};

}  // namespace kordel
