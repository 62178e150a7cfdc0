#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "sim/SimFpga.h"
#include "sim/usb/SimNorFlash.h"
#include "sim/usb/SimUsbDevice.h"

namespace sim::usb {

// An FX3 board running its firmware: the vendor requests for the SPI flash,
// the FPGA and the two board queries, and the GPIF bulk stream (OUT 0x01, IN
// 0x81) to a simulated FPGA.
class SimFx3Board : public SimUsbDevice {
 public:
  static constexpr std::uint16_t Vendor = 0x04B4;
  static constexpr std::uint16_t Product = 0x5BC1;
  static constexpr std::size_t ChunkBytes = 2048;

  explicit SimFx3Board(std::uint8_t chipSetId = 8, std::string serialNumber = "FX3SIM01",
                       std::uint16_t productId = Product);

  SimFpga& fpga() { return simFpga; }

  // Status reads answer busy this many times after each flash or FPGA operation.
  void setBusyPolls(int polls);
  // Status reads answer busy for good.
  void setStuckBusy(bool stuck);

  std::vector<std::uint8_t> flashBytes(std::size_t address, std::size_t length) const;
  void preloadFlash(std::size_t address, const std::vector<std::uint8_t>& data);
  std::size_t flashWritesWithoutErase() const;
  std::vector<std::size_t> erasedSectors() const;
  std::vector<std::uint8_t> fpgaBitstream() const;
  int fpgaResets() const;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> flashConfiguration() const;

  bool hasEndpoint(std::uint8_t endpoint) const override { return endpoint == 0x01 || endpoint == 0x81; }

 protected:
  void claimed() override { simFpga.startSession(); }
  TransferAnswer control(const ControlSetup& setup, const std::uint8_t* dataOut,
                         std::uint8_t* dataIn) override;
  TransferAnswer bulkOut(std::uint8_t endpoint, const std::uint8_t* data, std::size_t length) override;
  TransferAnswer bulkIn(std::uint8_t endpoint, std::uint8_t* data, std::size_t length, int round) override;

 private:
  // An announced flash or FPGA transfer and how much of it is left.
  struct Session {
    std::uint32_t address = 0;
    std::uint32_t remaining = 0;
  };

  TransferAnswer flashWrite(const ControlSetup& setup, const std::uint8_t* data);
  TransferAnswer flashRead(const ControlSetup& setup, const std::uint8_t* data, std::uint8_t* dataIn);
  TransferAnswer fpgaProgram(const ControlSetup& setup, const std::uint8_t* data);
  TransferAnswer oneByte(const ControlSetup& setup, std::uint8_t value, std::uint8_t* dataIn);
  void startBusy() { busyLeft = busyPolls; }

  const std::uint8_t chipSet;
  SimFpga simFpga;
  SimNorFlash flash;
  Session writeSession;
  Session readSession;
  Session fpgaSession;
  std::vector<std::uint8_t> bitstream;
  std::vector<std::uint8_t> streamLeftover;
  int resets = 0;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> configuration;
  int busyPolls = 0;
  int busyLeft = 0;
  bool stuckBusy = false;
};

}  // namespace sim::usb
