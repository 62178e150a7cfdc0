#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "usb/LibUSBDevice.h"

namespace opalkelly {

// An Opal Kelly FPGA module over its USB protocol: FPGA configuration from a
// bitfile, local copies of the 32 wire-ins and 32 wire-outs exchanged with the
// module, and block pipes, which carry the plexa block stream. USB failures
// show only as results, and a module that has gone also as gone(); nothing
// here throws after construction.
class OpalKellyDevice {
 public:
  static constexpr int TimeoutMs = 2000;
  static constexpr int WireCount = 32;

  OpalKellyDevice(std::unique_ptr<usb::LibUSBDevice> device, const std::string& bitfilePath);
  OpalKellyDevice(const OpalKellyDevice&) = delete;
  OpalKellyDevice& operator=(const OpalKellyDevice&) = delete;

  // False when the bitfile is missing or holds no bitstream, or the module did
  // not take it.
  bool configure(const std::string& bitfilePath);

  void wireInWrite(int index, std::uint32_t value);
  bool updateWireIns() const;
  bool updateWireOuts();
  // The local copy of wire-out 32 to 63; 0 for any other index.
  std::uint32_t wireOutRead(int index) const;

  bool writeToBlockPipeIn(std::uint8_t pipeAddress, int blockSize,
                          const std::vector<std::uint8_t>& data) const;
  // Empty on refusal or failure.
  std::vector<std::uint8_t> readFromBlockPipeOut(int pipeAddress, int blockSize, int length) const;

  // Whether a transfer found the module gone (unplugged); it does not come
  // back, so callers stop using the device.
  bool gone() const noexcept { return deviceGone.load(); }
  // The same, and asks the module when no transfer found it gone yet; a
  // module the question finds gone counts as gone from then on.
  bool hasGone() {
    if (!gone() && device->hasGone()) deviceGone = true;
    return gone();
  }

 private:
  // The transfer's result, noting a module that has gone.
  int noted(int result) const noexcept;

  std::unique_ptr<usb::LibUSBDevice> device;
  mutable std::atomic<bool> deviceGone{false};
  std::array<std::uint32_t, WireCount> wireIns{};
  std::array<std::uint32_t, WireCount> wireOuts{};
};

// The bytes of a file; none when it cannot be opened or read (a directory
// opens, and fails at its first read).
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::string& path);
// The bytes of a bitfile from its first 0xFF on, each widened to 00 b 00 00;
// empty when the file cannot be read or holds no 0xFF.
std::vector<std::uint8_t> readConfigBytesFromBitFile(const std::string& path);
// Announces and sends a bitstream; true when the module took all of it.
bool opkFlashDevice(usb::LibUSBDevice& device, const std::vector<std::uint8_t>& bitstream);
// The 4096-byte record that announces a bitstream of `length` bytes.
std::vector<std::uint8_t> generateFlashSetupBytes(std::uint32_t length);
// Writes [first, last) to a bulk endpoint in chunks; true when every chunk
// went out whole.
bool usbBlockWrite(usb::LibUSBDevice& device, unsigned char endpoint, usb::ConstByteIterator first,
                   usb::ConstByteIterator last, std::size_t chunkSize);

}  // namespace opalkelly
