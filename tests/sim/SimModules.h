#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "sim/SimFpga.h"

namespace sim {

// Little-endian field access of the simulated FPGA's own.
std::uint16_t le16(const std::vector<std::uint8_t>& bytes, std::size_t at);
std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t at);
void putLe16(std::vector<std::uint8_t>& bytes, std::uint16_t value);
void putLe32(std::vector<std::uint8_t>& bytes, std::uint32_t value);

// Keeps every packet it gets; stands in for modules whose input tests only
// inspect (route and configuration of the cluster and ATIS monitors).
// `kept` counts them, so that a test reads `packets` only once the last one it
// waits for is in: the FPGA's own count of what it took can be reached while
// a packet is still on its way to its module.
class RecordingModule : public SimModule {
 public:
  void onPacket(const SimPacket& packet, SimFpga& fpga) override {
    packets.push_back(packet);
    kept.fetch_add(1, std::memory_order_release);
  }
  std::vector<SimPacket> packets;
  std::atomic<std::size_t> kept{0};
};

// Configuration pairs (register, value) into a register map.
class StopWatchModule : public SimModule {
 public:
  void onPacket(const SimPacket& packet, SimFpga& fpga) override;
  std::uint32_t periodTicks() const;
  bool enabled() const { return registers.count(2) && registers.at(2) != 0; }
  int resets = 0;
  std::map<std::uint16_t, std::uint16_t> registers;
};

// The ADC sampler: configuration pairs (value, register), actions reset and
// single shot; a single shot answers with one sample packet.
class AdcModule : public SimModule {
 public:
  void onPacket(const SimPacket& packet, SimFpga& fpga) override;
  std::array<std::uint16_t, 8> inputs{};
  std::uint32_t sampleNumber = 0;
  std::uint16_t divider = 0;
  std::uint16_t timingWord = 0;
  bool running = false;
  int resets = 0;
};

// The DAC driver: 32-bit channel words set the channel outputs.
class DacModule : public SimModule {
 public:
  void onPacket(const SimPacket& packet, SimFpga& fpga) override;
  std::array<std::uint16_t, 16> outputs{};
  int resets = 0;
  int badWords = 0;
};

// An I2C chip on the simulated bus.
class I2cDevice {
 public:
  virtual ~I2cDevice() = default;
  virtual void write(const std::vector<std::uint8_t>& bytes) = 0;
  virtual std::vector<std::uint8_t> read(std::size_t count) = 0;
};

// The I2C master: link packets are writes, plain 32-bit-event packets read
// requests, answered with link packets carrying the address and the tag.
class I2cMasterModule : public SimModule {
 public:
  void attach(std::uint32_t address, I2cDevice& device) { devices[address] = &device; }
  void onPacket(const SimPacket& packet, SimFpga& fpga) override;
  int routes = 0;
  int unanswered = 0;

 private:
  std::uint8_t moduleId = 1;
  std::map<std::uint32_t, I2cDevice*> devices;
};

}  // namespace sim
