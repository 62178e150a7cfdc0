/*
 * Keeps the flash as one byte array that program ANDs into and eraseSector refills with 0xFF, each
 * checking its range first and changing nothing when that fails.
 */
#include "sim/usb/SimNorFlash.h"

#include <algorithm>

namespace sim::usb {

bool SimNorFlash::program(std::size_t address, const std::uint8_t* data, std::size_t length) {
  if (!inside(address, length)) {
    return false;
  }
  bool unerased = false;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint8_t& cell = memory[address + i];
    // Tested before the AND, which would hide the clash: cell 0x0F with data 0x1F gives 0x10, a
    // bit that would have to rise. The cell stays 0x0F, and the call counts once however many
    // bytes clash.
    unerased = unerased || (data[i] & ~cell) != 0;
    cell &= data[i];
  }
  unerasedWrites += unerased ? 1 : 0;
  return true;
}

bool SimNorFlash::read(std::size_t address, std::uint8_t* data, std::size_t length) const {
  if (!inside(address, length)) {
    return false;
  }
  std::copy_n(memory.begin() + static_cast<std::ptrdiff_t>(address), length, data);
  return true;
}

bool SimNorFlash::eraseSector(std::size_t sector) {
  if (sector >= Bytes / SectorBytes) {
    return false;
  }
  std::fill_n(memory.begin() + static_cast<std::ptrdiff_t>(sector * SectorBytes), SectorBytes, 0xFF);
  erased.push_back(sector);
  return true;
}

std::vector<std::uint8_t> SimNorFlash::bytes(std::size_t address, std::size_t length) const {
  std::vector<std::uint8_t> copy(length, 0xFF);
  // A range outside the flash leaves the 0xFF prefill, so it looks erased.
  read(address, copy.data(), length);
  return copy;
}

void SimNorFlash::preload(std::size_t address, const std::vector<std::uint8_t>& data) {
  if (inside(address, data.size())) {
    std::copy(data.begin(), data.end(), memory.begin() + static_cast<std::ptrdiff_t>(address));
  }
}

}  // namespace sim::usb
