#pragma once

// A simulated helvo2 board on the simulated USB bus: an Opal Kelly module of
// the dev board's or the stack's product id whose FPGA hands module 1's
// packets to up to four simulated chips and records module 2's calibration
// DAC packets. Written from the packet tables with code of its own.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "sim/SimForkSafe.h"
#include "sim/SimFpga.h"
#include "sim/SimLog.h"
#include "sim/helvo2/SimHelvo2Chip.h"
#include "sim/usb/SimOpalKelly.h"

namespace sim::helvo2 {

enum class BoardKind { DevBoard, Stack };

struct ModuleConfigWrite {
  std::uint32_t group = 0;
  std::uint32_t name = 0;
  std::uint32_t value = 0;
  bool operator==(const ModuleConfigWrite&) const = default;
};

struct ResetPacket {
  std::uint32_t type = 0;
  std::uint32_t mask = 0;
  bool operator==(const ResetPacket&) const = default;
};

struct InputEvent {
  std::uint32_t bus = 0;
  std::uint32_t chip = 0;
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  bool operator==(const InputEvent&) const = default;
};

// Module 1 of the board's FPGA: configuration words, resets, module
// configuration and event pairs.
class ChipInterfaceModule : public SimModule {
 public:
  ChipInterfaceModule(BoardKind kind, std::array<SimHelvo2Chip, 4>& chips) : kind(kind), chips(chips) {}
  void onPacket(const SimPacket& packet, SimFpga& fpga) override;

  std::vector<ModuleConfigWrite> moduleConfigWrites() const;
  std::vector<ResetPacket> resetPackets() const;
  std::vector<InputEvent> inputEvents() const;
  // Configuration-word packets and their payload sizes.
  std::vector<std::size_t> wordPacketSizes() const;
  std::vector<std::size_t> eventPacketSizes() const;
  std::size_t malformedPackets() const;

 private:
  void configurationWords(const SimPacket& packet);
  void eventPairs(const SimPacket& packet, SimFpga& fpga);

  BoardKind kind;
  std::array<SimHelvo2Chip, 4>& chips;
  mutable sim::ForkSafeMutex mutex;
  // The latest of each kind, oldest first, so that a board streaming for
  // hours keeps a flat memory.
  SimLog<ModuleConfigWrite, 4096> configWrites;
  SimLog<ResetPacket, 4096> resets;
  SimLog<InputEvent, 16384> events;
  SimLog<std::size_t, 4096> wordPackets;
  SimLog<std::size_t, 4096> eventPackets;
  std::size_t malformed = 0;
};

class DacModule : public SimModule {
 public:
  void onPacket(const SimPacket& packet, SimFpga& fpga) override;
  std::vector<SimPacket> packets() const;

 private:
  mutable sim::ForkSafeMutex mutex;
  SimLog<SimPacket, 4096> received;
};

// The board itself: an Opal Kelly module of the dev board's or the stack's
// product id that carries the chips and modules its FPGA hands packets to. It
// lives while the bus or the host (an open device, a transfer in flight)
// holds it, as a real board is gone once it is unplugged and let go of.
class SimHelvo2Module : public usb::SimOpalKelly {
 public:
  static constexpr std::uint16_t DevBoardProduct = 0x012B;
  static constexpr std::uint16_t StackProduct = 0x0130;

  explicit SimHelvo2Module(BoardKind kind, std::uint32_t fpgaBufferWords = 4096);
  SimHelvo2Module(const SimHelvo2Module&) = delete;
  SimHelvo2Module& operator=(const SimHelvo2Module&) = delete;

  SimHelvo2Chip& chip(std::size_t index) { return chips.at(index); }
  ChipInterfaceModule& chipInterface() { return chipModule; }
  DacModule& calibrationDac() { return dacModule; }

  // Packets the board's FPGA sends on its own.
  void sendSadcSamples(const std::vector<std::uint32_t>& words);
  void sendFiringRates(const std::vector<std::uint32_t>& words);
  void sendErrorPacket(const std::vector<std::uint8_t>& bytes);
  void sendOutputEvents(const std::vector<std::uint32_t>& words);

 private:
  void sendEv32(std::uint8_t extension, const std::vector<std::uint8_t>& bytes);

  std::array<SimHelvo2Chip, 4> chips;
  ChipInterfaceModule chipModule;
  DacModule dacModule;
};

// A board that a test plugs for as long as it holds it.
class SimHelvo2Board {
 public:
  static constexpr std::uint16_t DevBoardProduct = SimHelvo2Module::DevBoardProduct;
  static constexpr std::uint16_t StackProduct = SimHelvo2Module::StackProduct;

  // Plugs the board into the simulated bus.
  explicit SimHelvo2Board(BoardKind kind, std::uint32_t fpgaBufferWords = 4096);
  // Unplugs the board.
  ~SimHelvo2Board();
  SimHelvo2Board(const SimHelvo2Board&) = delete;
  SimHelvo2Board& operator=(const SimHelvo2Board&) = delete;

  SimHelvo2Module& module() { return *okModule; }
  SimFpga& fpga() { return okModule->fpga(); }
  SimHelvo2Chip& chip(std::size_t index) { return okModule->chip(index); }
  ChipInterfaceModule& chipInterface() { return okModule->chipInterface(); }
  DacModule& calibrationDac() { return okModule->calibrationDac(); }
  std::uint8_t busNumber() const { return okModule->busNumber(); }
  std::uint8_t address() const { return okModule->address(); }

  void sendSadcSamples(const std::vector<std::uint32_t>& words) { okModule->sendSadcSamples(words); }
  void sendFiringRates(const std::vector<std::uint32_t>& words) { okModule->sendFiringRates(words); }
  void sendErrorPacket(const std::vector<std::uint8_t>& bytes) { okModule->sendErrorPacket(bytes); }
  void sendOutputEvents(const std::vector<std::uint32_t>& words) { okModule->sendOutputEvents(words); }

 private:
  std::shared_ptr<SimHelvo2Module> okModule;
};

}  // namespace sim::helvo2
