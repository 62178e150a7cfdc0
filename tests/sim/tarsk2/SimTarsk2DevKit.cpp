/*
 * Wires the tarsk2 dev kit's converters to its I2C master, and that master and the chip to the
 * FPGA. GuardedAds1119 takes its lock in each method, so test settings and bus transfers on one
 * converter take turns.
 */
#include "sim/tarsk2/SimTarsk2DevKit.h"

#include <utility>

namespace sim::tarsk2 {

void GuardedAds1119::write(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex);
  adc.write(bytes);
}

std::vector<std::uint8_t> GuardedAds1119::read(std::size_t count) {
  std::lock_guard lock(mutex);
  return adc.read(count);
}

void GuardedAds1119::setSingleEndedInput(int input, std::uint16_t value) {
  std::lock_guard lock(mutex);
  // Single-ended inputs start at index 3, so input 2 sets entry 5.
  adc.inputByMux.at(static_cast<std::size_t>(3 + input)) = value;
}

std::uint8_t GuardedAds1119::configuration() const {
  std::lock_guard lock(mutex);
  return adc.configuration;
}

int GuardedAds1119::conversions() const {
  std::lock_guard lock(mutex);
  return adc.conversions;
}

SimTarsk2DevKit::SimTarsk2DevKit(std::string serialNumber, std::uint8_t chipSetId)
    : SimFx3Board(chipSetId, std::move(serialNumber), Product) {
  i2cMaster.attach(0x48, simDac);
  i2cMaster.attach(0x4E, simIoAdc);
  i2cMaster.attach(0x4F, simCoreAdc);
  fpga().attach(1, i2cMaster);
  fpga().attach(tarsk2b::SimTarsk2bChip::ModuleId, simChip);
}

}  // namespace sim::tarsk2
