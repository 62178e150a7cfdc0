/*
 * Puts locks around the DAC and stop watch models and wires them with the chip into the test
 * board. Host traffic changes the models on the FPGA's thread, while tests call the getters, which
 * copy the state out under the same lock.
 */
#include "sim/tarsk2b/SimTarsk2bTestboard.h"

namespace sim::tarsk2b {

void GuardedDac7678::write(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex);
  dac.write(bytes);
}

std::vector<std::uint8_t> GuardedDac7678::read(std::size_t count) {
  std::lock_guard lock(mutex);
  return dac.read(count);
}

// Returned by value, so the caller's array stays as it was at this moment, whatever is written
// later.
std::array<std::uint16_t, 8> GuardedDac7678::outputs() const {
  std::lock_guard lock(mutex);
  return dac.outputs;
}

bool GuardedDac7678::internalReference() const {
  std::lock_guard lock(mutex);
  return dac.internalReference;
}

void GuardedStopWatch::onPacket(const SimPacket& packet, SimFpga& fpga) {
  std::lock_guard lock(mutex);
  stopWatch.onPacket(packet, fpga);
}

std::map<std::uint16_t, std::uint16_t> GuardedStopWatch::registers() const {
  std::lock_guard lock(mutex);
  return stopWatch.registers;
}

SimTarsk2bTestboard::SimTarsk2bTestboard(std::string serialNumber, std::uint8_t chipSetId)
    : SimFx3Board(chipSetId, std::move(serialNumber), Product) {
  i2cMaster.attach(DacAddress, simDac);
  fpga().attach(1, i2cMaster);
  fpga().attach(SimTarsk2bChip::ModuleId, simChip);
  fpga().attach(3, simStopWatch);
}

}  // namespace sim::tarsk2b
