/*
 * Loads a boot image into the RAM of an FX3 and starts it. configure reads and parses the file
 * first, writes each section through fx3RamWrite, compares the checksums and ends with an empty
 * control write to the entry address, which is the jump. Both kinds of write use the same vendor
 * request and differ only in whether they carry data.
 */
#include "kordel/Fx3Boot.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "kordel/Fx3Util.h"

namespace kordel {

namespace {

constexpr std::uint8_t VendorOut = 0x40;
constexpr std::uint8_t RamRequest = 0xA0;
constexpr int RamTimeoutMs = 5000;
constexpr std::ptrdiff_t RamChunkBytes = 2048;

// The 32-bit address is split over two 16-bit fields, low half first: 0x40013000 becomes 0x3000
// and 0x4001.
usb::USBSetupPacket ramRequest(unsigned address) {
  return {VendorOut, RamRequest, static_cast<std::uint16_t>(address & 0xFFFF),
          static_cast<std::uint16_t>(address >> 16)};
}

}  // namespace

int fx3RamWrite(usb::LibUSBDevice& device, usb::ConstByteIterator first, usb::ConstByteIterator last,
                unsigned address) {
  for (std::ptrdiff_t offset = 0; offset < last - first;) {
    // A range of 5000 bytes goes out as 2048, 2048 and 904; an empty range sends nothing and
    // succeeds.
    const std::ptrdiff_t size = std::min(last - first - offset, RamChunkBytes);
    std::cout << "start = " << offset << "end = " << offset + size << " size = " << size << std::endl;
    const int result =
        device.controlWrite(ramRequest(address), first + offset, first + offset + size, RamTimeoutMs);
    std::cout << "r = " << result << std::endl;
    // A partly taken chunk counts as a failure too. Chunks written before it stay in RAM.
    if (result != size) {
      std::cerr << "Error: Vendor write to FX3 RAM failed" << std::endl;
      return -1;
    }
    // Each request carries its own target address, so the address must advance together with the
    // offset.
    address += static_cast<unsigned>(size);
    offset += size;
  }
  return 0;
}

Fx3Boot::Fx3Boot(std::unique_ptr<usb::LibUSBDevice> device) : device(std::move(device)) {
  // The parameter hides the member and has been moved from, so the check needs this->.
  if (!this->device) {
    throw std::invalid_argument("An Fx3Boot needs an opened USB device.");
  }
}

int Fx3Boot::configure(const std::string& path) {
  if (programmed) {
    throw std::runtime_error("Error: Device has already been programmed");
  }
  const std::vector<std::uint8_t> body = util::readFirmwareImage(path);
  // The whole structure is checked before the first write, so a truncated
  // image never leaves half of itself in the controller's RAM.
  const Fx3ImageLayout layout = parseFx3Image(body);
  for (const Fx3ImageLayout::Section& section : layout.sections) {
    const auto first = body.begin() + static_cast<std::ptrdiff_t>(section.offset);
    if (fx3RamWrite(*device, first, first + static_cast<std::ptrdiff_t>(section.bytes), section.ramAddress) !=
        0) {
      std::cerr << "Error: Failed to download data to FX3 RAM" << std::endl;
      return -3;
    }
  }
  if (layout.entryAddress) {
    // The data is already in RAM here, but a mismatch returns before the jump, so the image is not
    // started.
    if (layout.computedChecksum != layout.storedChecksum) {
      std::cerr << "Error: Checksum error in firmware binary" << std::endl;
      return -4;
    }
    const std::vector<std::uint8_t> none;
    const int result =
        device->controlWrite(ramRequest(*layout.entryAddress), none.begin(), none.end(), RamTimeoutMs);
    if (result != 0) {
      // The controller may leave the bus before it acknowledges the jump.
      std::cout << "Info: Ignored error in control transfer: " << result << std::endl;
    }
  }
  // Reached only without an error return or exception, so configure may be called again after -3
  // or -4.
  programmed = true;
  return 0;
}

}  // namespace kordel
