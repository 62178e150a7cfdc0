#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/SimFpga.h"
#include "sim/SimLog.h"
#include "sim/usb/SimUsbDevice.h"

namespace sim::usb {

// An Opal Kelly FPGA module: wire-ins and wire-outs, block pipes announced by
// a 32-byte setup record and carried on bulk endpoints 2 (in) and 0x82 (out),
// and FPGA configuration announced by a 4096-byte record and carried on bulk
// endpoint 1. The block pipes serve a simulated FPGA.
class SimOpalKelly : public SimUsbDevice {
 public:
  static constexpr std::uint16_t Vendor = 0x151F;
  static constexpr std::uint16_t Product = 0x0020;

  explicit SimOpalKelly(std::string serialNumber = "OKSIM01");
  // A module of another product id (the boards built on it have their own),
  // with an FPGA input buffer of `fpgaBufferWords`.
  SimOpalKelly(std::string serialNumber, std::uint16_t productId, std::uint32_t fpgaBufferWords = 4096);

  SimFpga& fpga() { return simFpga; }

  std::array<std::uint32_t, 32> wireIns() const;
  void setWireOut(int index, std::uint32_t value);
  // The setup records as sent: pipe records (request 0xC6) and configuration
  // records (request 0xC0), the latest of each. Every block transfer sends a
  // pipe record, idle reads too, so a board that runs for hours keeps only
  // the latest ones.
  std::vector<std::vector<std::uint8_t>> pipeSetupRecords() const;
  std::vector<std::vector<std::uint8_t>> configurationRecords() const;
  std::vector<std::uint8_t> bitstream() const;
  // Whether the announced bitstream has arrived whole.
  bool configured() const;

  bool hasEndpoint(std::uint8_t endpoint) const override {
    return endpoint == 0x01 || endpoint == 0x02 || endpoint == 0x82;
  }

 protected:
  TransferAnswer control(const ControlSetup& setup, const std::uint8_t* dataOut,
                         std::uint8_t* dataIn) override;
  TransferAnswer bulkOut(std::uint8_t endpoint, const std::uint8_t* data, std::size_t length) override;
  TransferAnswer bulkIn(std::uint8_t endpoint, std::uint8_t* data, std::size_t length, int round) override;

 private:
  struct PipeTransfer {
    std::uint32_t remaining = 0;
    std::uint8_t pipe = 0;
  };

  TransferAnswer pipeSetup(const ControlSetup& setup, const std::uint8_t* record);
  TransferAnswer configurationSetup(const ControlSetup& setup, const std::uint8_t* record);

  SimFpga simFpga;
  std::array<std::uint32_t, 32> wireInWords{};
  std::array<std::uint32_t, 32> wireOutWords{};
  SimLog<std::vector<std::uint8_t>, 256> pipeRecords;
  SimLog<std::vector<std::uint8_t>, 256> configRecords;
  PipeTransfer pipeIn;
  PipeTransfer pipeOut;
  std::uint32_t bitstreamLeft = 0;
  std::vector<std::uint8_t> configurationBytes;
  bool announced = false;
};

}  // namespace sim::usb
