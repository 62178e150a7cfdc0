#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "sim/SimForkSafe.h"
#include "sim/SimI2cChips.h"
#include "sim/SimModules.h"
#include "sim/tarsk2b/SimTarsk2bChip.h"
#include "sim/usb/SimFx3Board.h"

namespace sim::tarsk2b {

// A DAC7678 whose state tests read while the FPGA's thread writes it.
class GuardedDac7678 : public I2cDevice {
 public:
  void write(const std::vector<std::uint8_t>& bytes) override;
  std::vector<std::uint8_t> read(std::size_t count) override;
  std::array<std::uint16_t, 8> outputs() const;
  bool internalReference() const;

 private:
  mutable sim::ForkSafeMutex mutex;
  SimDac7678 dac;
};

// The stop watch module, readable while the FPGA's thread writes it.
class GuardedStopWatch : public SimModule {
 public:
  void onPacket(const SimPacket& packet, SimFpga& fpga) override;
  std::map<std::uint16_t, std::uint16_t> registers() const;

 private:
  mutable sim::ForkSafeMutex mutex;
  StopWatchModule stopWatch;
};

// The tarsk2b test board: an FX3 board of product 0x5BC2 with chip-set id 8
// whose FPGA hosts the I2C master with the supply DAC (module 1), the chip
// (module 2) and the stop watch (module 3).
class SimTarsk2bTestboard : public usb::SimFx3Board {
 public:
  static constexpr std::uint16_t Product = 0x5BC2;
  static constexpr std::uint8_t ChipSetId = 8;
  static constexpr std::uint32_t DacAddress = 0x48;

  explicit SimTarsk2bTestboard(std::string serialNumber = "T2BSIM01", std::uint8_t chipSetId = ChipSetId);

  SimTarsk2bChip& chip() { return simChip; }
  GuardedDac7678& dac() { return simDac; }
  GuardedStopWatch& stopWatch() { return simStopWatch; }

 private:
  I2cMasterModule i2cMaster;
  GuardedDac7678 simDac;
  SimTarsk2bChip simChip;
  GuardedStopWatch simStopWatch;
};

}  // namespace sim::tarsk2b
