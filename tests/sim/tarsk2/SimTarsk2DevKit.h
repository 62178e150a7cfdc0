#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/SimForkSafe.h"
#include "sim/SimI2cChips.h"
#include "sim/SimModules.h"
#include "sim/tarsk2b/SimTarsk2bChip.h"
#include "sim/tarsk2b/SimTarsk2bTestboard.h"
#include "sim/usb/SimFx3Board.h"

namespace sim::tarsk2 {

// An ADS1119 whose state tests set and read while the FPGA's thread uses it.
class GuardedAds1119 : public I2cDevice {
 public:
  void write(const std::vector<std::uint8_t>& bytes) override;
  std::vector<std::uint8_t> read(std::size_t count) override;
  // What a conversion of the single-ended input (mux code 3 + input) gives.
  void setSingleEndedInput(int input, std::uint16_t value);
  std::uint8_t configuration() const;
  int conversions() const;

 private:
  mutable sim::ForkSafeMutex mutex;
  SimAds1119 adc;
};

// The tarsk2 dev kit: an FX3 mother board of product 0x5BC2 whose daughter
// board reports chip-set id 4. Its FPGA hosts the I2C master (module 1) with
// the supply DAC7678 at 0x48 and the ADS1119 converters at 0x4E (I/O rail)
// and 0x4F (core rails), and the tarsk2 chip (module 2).
class SimTarsk2DevKit : public usb::SimFx3Board {
 public:
  static constexpr std::uint16_t Product = 0x5BC2;
  static constexpr std::uint8_t ChipSetId = 4;

  explicit SimTarsk2DevKit(std::string serialNumber = "T2SIM001", std::uint8_t chipSetId = ChipSetId);

  tarsk2b::SimTarsk2bChip& chip() { return simChip; }
  tarsk2b::GuardedDac7678& dac() { return simDac; }
  GuardedAds1119& ioAdc() { return simIoAdc; }
  GuardedAds1119& coreAdc() { return simCoreAdc; }

 private:
  I2cMasterModule i2cMaster;
  tarsk2b::GuardedDac7678 simDac;
  GuardedAds1119 simIoAdc;
  GuardedAds1119 simCoreAdc;
  tarsk2b::SimTarsk2bChip simChip{tarsk2b::SimTarsk2bChip::Variant::Tarsk2};
};

}  // namespace sim::tarsk2
