#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sim/SimForkSafe.h"
#include "sim/SimI2cChips.h"
#include "sim/SimModules.h"
#include "sim/usb/SimFx3Board.h"
#include "sim/zephin/SimZephinChip.h"

namespace sim::zephin {

// An ADS1119 whose state tests read and set while the FPGA's thread uses it.
class GuardedAds1119 : public I2cDevice {
 public:
  void write(const std::vector<std::uint8_t>& bytes) override;
  std::vector<std::uint8_t> read(std::size_t count) override;
  void setInput(std::uint8_t mux, std::uint16_t value);
  std::uint8_t configuration() const;

 private:
  mutable sim::ForkSafeMutex mutex;
  SimAds1119 adc;
};

// The zephin dev kit: an FX3 board of product 0x5BC2 whose daughter board
// reports chip set 5, with the I2C master and its ADS1119 (module 1) and the
// zephin chip (module 2).
class SimZephinDevKit : public usb::SimFx3Board {
 public:
  static constexpr std::uint16_t Product = 0x5BC2;
  static constexpr std::uint8_t ChipSetId = 5;
  static constexpr std::uint32_t AdcAddress = 0x40;

  explicit SimZephinDevKit(std::string serialNumber = "ZEPSIM01", std::uint8_t chipSetId = ChipSetId);

  SimZephinChip& chip() { return simChip; }
  GuardedAds1119& adc() { return simAdc; }

 private:
  I2cMasterModule i2cMaster;
  GuardedAds1119 simAdc;
  SimZephinChip simChip;
};

}  // namespace sim::zephin
