/*
 * Passes the chip-set id, serial number and product id to the FX3 base, then attaches its own
 * modules.
 */
#include "sim/dvs128/SimDvs128Testboard.h"

#include <utility>

namespace sim::dvs128 {

SimDvs128Testboard::SimDvs128Testboard(std::string serialNumber, std::uint8_t chipSetId)
    : SimFx3Board(chipSetId, std::move(serialNumber), Product) {
  fpga().attach(SimDvs128Chip::ModuleId, simChip);
  fpga().attach(3, stopWatch);
}

}  // namespace sim::dvs128
