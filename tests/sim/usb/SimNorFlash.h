#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim::usb {

// A 16 MiB SPI NOR flash: erased bytes read 0xFF, programming can only clear
// bits, sectors of 64 KiB are erased as a whole. A write that would have to set
// a cleared bit is what a write without an erase looks like; it is counted.
class SimNorFlash {
 public:
  static constexpr std::size_t Bytes = 16 * 1024 * 1024;
  static constexpr std::size_t SectorBytes = 64 * 1024;

  SimNorFlash() : memory(Bytes, 0xFF) {}

  // False when the range leaves the flash.
  bool program(std::size_t address, const std::uint8_t* data, std::size_t length);
  bool read(std::size_t address, std::uint8_t* data, std::size_t length) const;
  bool eraseSector(std::size_t sector);

  // Test side.
  std::vector<std::uint8_t> bytes(std::size_t address, std::size_t length) const;
  void preload(std::size_t address, const std::vector<std::uint8_t>& data);
  std::size_t writesWithoutErase() const { return unerasedWrites; }
  const std::vector<std::size_t>& erasedSectors() const { return erased; }

 private:
  static bool inside(std::size_t address, std::size_t length) {
    return address <= Bytes && length <= Bytes - address;
  }

  std::vector<std::uint8_t> memory;
  std::size_t unerasedWrites = 0;
  std::vector<std::size_t> erased;
};

}  // namespace sim::usb
