#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/SimForkSafe.h"
#include "sim/SimI2cChips.h"
#include "sim/SimModules.h"
#include "sim/tarsk/SimTarskChip.h"
#include "sim/usb/SimFx3Board.h"
#include "sim/usb/SimOpalKelly.h"

namespace sim::tarsk {

// The tarsk dev kit: an FX3 board of product 0x5BC1 whose FPGA hosts the I2C
// master (module 1, nothing behind it), the chip (module 2), and the cluster
// (3) and ATIS (4) modules, which keep what they get.
class SimTarskDevKit : public usb::SimFx3Board {
 public:
  static constexpr std::uint16_t Product = 0x5BC1;

  explicit SimTarskDevKit(std::string serialNumber = "TKSIM001");

  SimTarskChip& chip() { return simChip; }

 protected:
  I2cMasterModule i2cMaster;

 private:
  SimTarskChip simChip;
  RecordingModule cluster;
  RecordingModule atis;
};

// An INA226 whose registers tests set and read while the FPGA's thread uses it.
class GuardedIna226 : public I2cDevice {
 public:
  void write(const std::vector<std::uint8_t>& bytes) override;
  std::vector<std::uint8_t> read(std::size_t count) override;
  void setRegister(std::uint8_t reg, std::uint16_t value);
  std::uint16_t registerValue(std::uint8_t reg) const;

 private:
  mutable sim::ForkSafeMutex mutex;
  SimIna226 monitor;
};

// The morvic dev kit: the tarsk dev kit's board with a morvic chip and three
// INA226 monitors behind the I2C master, on the RAM (0x40), logic (0x41) and
// I/O (0x44) rails.
class SimMorvicDevKit : public SimTarskDevKit {
 public:
  static constexpr std::array<std::uint8_t, 3> MonitorAddresses{0x40, 0x41, 0x44};

  explicit SimMorvicDevKit(std::string serialNumber = "MVSIM001");

  // 0 RAM, 1 logic, 2 I/O.
  GuardedIna226& monitor(std::size_t which) { return monitors.at(which); }

 private:
  std::array<GuardedIna226, 3> monitors;
};

// The tarsk test board: an Opal Kelly module whose FPGA hosts the ADC
// (module 1), the chip (2), the DAC (3) and the built-in self-test module (5),
// which keeps what it gets.
class SimTarskTestBoard : public usb::SimOpalKelly {
 public:
  explicit SimTarskTestBoard(std::string serialNumber = "TTBSIM01");

  SimTarskChip& chip() { return simChip; }
  AdcModule& adc() { return simAdc; }
  DacModule& dac() { return simDac; }
  RecordingModule& bist() { return simBist; }

 private:
  SimTarskChip simChip;
  AdcModule simAdc;
  DacModule simDac;
  RecordingModule simBist;
};

}  // namespace sim::tarsk
