/*
 * Assembles simulated boards by attaching module objects to fixed numbers on each board's FPGA,
 * and puts a lock around the INA226 model. Bus transfers and test accesses reach the same monitor
 * registers through that lock, so neither sees the other half done.
 */
#include "sim/tarsk/SimTarskDevKits.h"

#include <utility>

namespace sim::tarsk {

SimTarskDevKit::SimTarskDevKit(std::string serialNumber) : SimFx3Board(0, std::move(serialNumber), Product) {
  fpga().attach(1, i2cMaster);
  fpga().attach(SimTarskChip::ModuleId, simChip);
  fpga().attach(3, cluster);
  fpga().attach(4, atis);
}

void GuardedIna226::write(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard lock(mutex);
  monitor.write(bytes);
}

std::vector<std::uint8_t> GuardedIna226::read(std::size_t count) {
  std::lock_guard lock(mutex);
  return monitor.read(count);
}

void GuardedIna226::setRegister(std::uint8_t reg, std::uint16_t value) {
  std::lock_guard lock(mutex);
  monitor.registers.at(reg) = value;
}

std::uint16_t GuardedIna226::registerValue(std::uint8_t reg) const {
  std::lock_guard lock(mutex);
  return monitor.registers.at(reg);
}

SimMorvicDevKit::SimMorvicDevKit(std::string serialNumber) : SimTarskDevKit(std::move(serialNumber)) {
  // The base constructor has already attached i2cMaster as module 1, so only the monitors are
  // added; index 2 gets address 0x44.
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    i2cMaster.attach(MonitorAddresses[i], monitors[i]);
  }
}

SimTarskTestBoard::SimTarskTestBoard(std::string serialNumber) : SimOpalKelly(std::move(serialNumber)) {
  fpga().attach(1, simAdc);
  fpga().attach(SimTarskChip::ModuleId, simChip);
  fpga().attach(3, simDac);
  fpga().attach(5, simBist);
}

}  // namespace sim::tarsk
