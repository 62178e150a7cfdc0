#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "sim/SimForkSafe.h"
#include "sim/SimFpga.h"
#include "sim/SimLog.h"

namespace sim::tarsk {

// A tarsk (or morvic) chip behind module 2 of its board's FPGA, written from
// the module's packet and word tables; see README.md for what it keeps and
// the rule by which it answers.
class SimTarskChip : public SimModule {
 public:
  static constexpr std::uint8_t ModuleId = 2;

  // Packet kinds (header extension of 32-bit-event packets) the host sends.
  enum InputKind : std::uint8_t {
    ActionKind = 0,
    InputInterfaceKind = 1,
    RegisterWriteKind = 3,
    RegisterReadKind = 4,
    MemoryWriteKind = 5,
    MemoryReadKind = 6,
    ProbeReadKind = 10,
  };
  // Packet kinds the chip answers with.
  enum AnswerKind : std::uint8_t {
    RegisterValueKind = 8,
    MemoryValueKind = 9,
    ProbeValueKind = 11,
  };

  using LayerIndex = std::pair<std::uint8_t, std::uint16_t>;  // layer, register index or address
  // Pixels the host killed, as (y, x).
  using Pixel = std::pair<std::uint8_t, std::uint8_t>;

  void onPacket(const SimPacket& packet, SimFpga& fpga) override;

  // What tests look at; each takes the chip's lock.
  std::map<LayerIndex, std::uint16_t> registerFile() const;
  std::map<LayerIndex, std::uint16_t> memoryFile() const;
  std::map<std::uint16_t, std::uint16_t> moduleRegisters() const;
  // Configuration writes in the order they came: (address, value).
  std::vector<std::pair<std::uint16_t, std::uint16_t>> configWrites() const;
  std::vector<std::uint16_t> actions() const;
  std::vector<std::uint16_t> routeWords() const;
  // The input-interface words (48 bits each) the chip has taken: how many,
  // and the latest of them.
  std::size_t inputInterfaceWordCount() const;
  std::vector<std::uint64_t> inputInterfaceWords() const;
  std::size_t killedPixelCount() const;
  std::size_t spikesTaken() const;

 private:
  void inputInterfaceWord(std::uint64_t word);
  void spikeWord(std::uint64_t word);
  void answer(AnswerKind kind, std::uint32_t word);
  void flush(SimFpga& fpga);

  mutable sim::ForkSafeMutex mutex;
  std::map<std::uint16_t, std::uint16_t> configRegisters;
  // The latest of each, oldest first, so that a board streaming for hours
  // keeps a flat memory.
  SimLog<std::pair<std::uint16_t, std::uint16_t>, 65536> configLog;
  SimLog<std::uint16_t, 4096> actionLog;
  SimLog<std::uint16_t, 4096> routes;
  std::map<LayerIndex, std::uint16_t> registers;
  std::map<LayerIndex, std::uint16_t> memory;
  SimLog<std::uint64_t, 65536> interfaceWords;
  std::map<Pixel, bool> killedPixels;
  std::size_t spikes = 0;

  // Monitor words and answer words not yet sent.
  std::vector<std::uint64_t> monitorWords;
  std::map<AnswerKind, std::vector<std::uint32_t>> answers;
};

}  // namespace sim::tarsk
