#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "sim/SimForkSafe.h"
#include "sim/SimFpga.h"
#include "sim/SimLog.h"

namespace sim::zephin {

// The zephin chip behind module 2 of the dev kit's FPGA, with the module's
// SPI bridge in front of it; see README.md for what it keeps and the rule by
// which it answers.
class SimZephinChip : public SimModule {
 public:
  static constexpr std::uint8_t ModuleId = 2;
  // Version 1.0 in the version register.
  static constexpr std::uint32_t DefaultVersionWord = 0x00010000;

  void onPacket(const SimPacket& packet, SimFpga& fpga) override;

  // What tests look at; each takes the chip's lock.
  std::map<std::uint8_t, std::uint32_t> registerFile() const;
  std::map<std::uint32_t, std::uint32_t> memoryFile() const;
  std::map<std::uint16_t, std::uint16_t> moduleConfiguration() const;
  // The latest actions, input spikes and raw SPI bytes, oldest first (see
  // SimLog for how many are kept).
  std::vector<std::uint16_t> actions() const;
  // Input spikes taken: (channel, timestamp).
  std::vector<std::pair<std::uint8_t, std::uint32_t>> inputSpikes() const;
  // Every input spike taken, kept or not.
  std::uint64_t inputSpikeCount() const;
  std::vector<std::uint8_t> rawSpiBytes() const;
  // Link packets (SPI commands) the chip has taken.
  std::size_t commandCount() const;
  bool inReset() const;

  // Fault knobs: a chip that answers nothing, one that loses the next replies
  // to SPI commands, and the version it reports.
  void setSilent(bool silent);
  void dropNextReplies(int count);
  void setVersionWord(std::uint32_t word);

 private:
  struct Command;
  void configure(const std::vector<std::uint8_t>& payload);
  void action(std::uint16_t code, SimFpga& fpga);
  void spikes(const std::vector<std::uint8_t>& payload, SimFpga& fpga);
  void link(const std::vector<std::uint8_t>& payload, SimFpga& fpga);
  std::uint32_t readWord(std::uint32_t address) const;
  void writeWord(std::uint32_t address, std::uint32_t value);
  void sendReadout(SimFpga& fpga);
  void sendMemoryReadout(SimFpga& fpga);
  bool answering() const;
  std::uint16_t config(std::uint16_t address) const;

  mutable sim::ForkSafeMutex mutex;
  std::map<std::uint8_t, std::uint32_t> registers;
  std::map<std::uint32_t, std::uint32_t> memory;
  std::map<std::uint16_t, std::uint16_t> moduleConfig;
  SimLog<std::uint16_t, 4096> actionLog;
  SimLog<std::pair<std::uint8_t, std::uint32_t>, 16384> spikeLog;
  SimLog<std::uint8_t, 65536> rawSpi;
  std::vector<std::uint32_t> readoutSpikeCounts;
  std::uint32_t lastTimestamp = 0;
  std::size_t commands = 0;
  bool reset = false;
  bool silent = false;
  int repliesToDrop = 0;
  std::uint32_t versionWord = DefaultVersionWord;
};

}  // namespace sim::zephin
