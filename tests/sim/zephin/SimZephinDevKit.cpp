/*
 * Puts one lock around each access to the simulated ADC, so that a test's thread and the FPGA's
 * thread take turns on it, and wires the kit's modules to the board.
 */
#include "sim/zephin/SimZephinDevKit.h"

namespace sim::zephin {

void GuardedAds1119::write(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex);
  adc.write(bytes);
}

std::vector<std::uint8_t> GuardedAds1119::read(std::size_t count) {
  std::lock_guard lock(mutex);
  return adc.read(count);
}

void GuardedAds1119::setInput(std::uint8_t mux, std::uint16_t value) {
  std::lock_guard lock(mutex);
  adc.inputByMux.at(mux) = value;
}

std::uint8_t GuardedAds1119::configuration() const {
  std::lock_guard lock(mutex);
  return adc.configuration;
}

SimZephinDevKit::SimZephinDevKit(std::string serialNumber, std::uint8_t chipSetId)
    : SimFx3Board(chipSetId, std::move(serialNumber), Product) {
  // Attached in the body, since these members are constructed only after the base board.
  i2cMaster.attach(AdcAddress, simAdc);
  fpga().attach(1, i2cMaster);
  fpga().attach(SimZephinChip::ModuleId, simChip);
}

}  // namespace sim::zephin
