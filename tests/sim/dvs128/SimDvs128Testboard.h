#pragma once

#include <cstdint>
#include <string>

#include "sim/SimModules.h"
#include "sim/dvs128/SimDvs128Chip.h"
#include "sim/usb/SimFx3Board.h"

namespace sim::dvs128 {

// The dvs128 test board: an FX3 board of product 0x5BC2 with chip-set id 7
// whose FPGA hosts the chip (module 2) and the stop watch (module 3).
class SimDvs128Testboard : public usb::SimFx3Board {
 public:
  static constexpr std::uint16_t Product = 0x5BC2;
  static constexpr std::uint8_t ChipSetId = 7;

  explicit SimDvs128Testboard(std::string serialNumber = "DVSSIM01", std::uint8_t chipSetId = ChipSetId);

  SimDvs128Chip& chip() { return simChip; }

 private:
  SimDvs128Chip simChip;
  StopWatchModule stopWatch;
};

}  // namespace sim::dvs128
