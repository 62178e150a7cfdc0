#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "sim/SimForkSafe.h"
#include "sim/SimFpga.h"
#include "sim/SimLog.h"

namespace sim::dvs128 {

// The dvs128 chip behind module 2 of the test board's FPGA; see README.md for
// what it keeps and the rule by which it answers.
class SimDvs128Chip : public SimModule {
 public:
  static constexpr std::uint8_t ModuleId = 2;

  using Pixel = std::pair<std::uint8_t, std::uint8_t>;  // y, x

  void onPacket(const SimPacket& packet, SimFpga& fpga) override;

  // What tests look at; each takes the chip's lock.
  std::map<std::uint8_t, std::uint8_t> registerFile() const;
  std::map<std::uint16_t, std::uint16_t> moduleRegisters() const;
  std::vector<std::uint16_t> actions() const;
  std::set<Pixel> killedPixels() const;
  std::map<Pixel, std::uint16_t> filterCounters() const;
  // How many input words (pixel, filter and register words) the chip took.
  std::size_t inputWordCount() const;
  int routes() const;
  // The packets module 2 took, oldest first; the last PacketLogLimit only.
  std::vector<SimPacket> packets() const;

  static constexpr std::size_t PacketLogLimit = 256;

 private:
  void pixelOrFilterWord(std::uint64_t word);
  void registerWriteWord(std::uint32_t word);
  void registerReadWord(std::uint16_t word);
  void flush(SimFpga& fpga);

  mutable sim::ForkSafeMutex mutex;
  std::map<std::uint16_t, std::uint16_t> configRegisters;
  SimLog<std::uint16_t, 4096> actionLog;
  int routeCount = 0;
  std::size_t wordCount = 0;

  std::map<std::uint8_t, std::uint8_t> registers;
  std::set<Pixel> killed;
  // Per pixel: the counter now and the one before the last write.
  std::map<Pixel, std::pair<std::uint16_t, std::uint16_t>> counters;
  bool sensorReleased = false;
  std::uint32_t sensorEvents = 0;

  // Words not yet sent to the host, by the packets that carry them.
  std::vector<std::uint64_t> sensorOutput, filterOutput;
  std::vector<std::uint32_t> registerOutput;
  std::vector<std::uint64_t> passedBack;
  std::deque<SimPacket> packetLog;
};

}  // namespace sim::dvs128
