#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "plexa/PacketBuffer.h"
#include "plexa/PacketQueue.h"

namespace chipkit {

// How one kind of input word travels: packet format and header extension, and
// how many bytes of each word go into the payload.
struct WordPacking {
  plexa::HdrExtFmt extension;
  plexa::PktFmt format;
  std::size_t wordBytes;

  // As many words as fit into one payload.
  constexpr std::size_t wordsPerPacket() const { return plexa::PacketBuffer::MaxPayloadBytes / wordBytes; }
};

// Input words of one kind, in the order they are sent.
struct WordRun {
  WordPacking packing;
  std::vector<std::uint64_t> words;
};

// The registers and action codes of one of a module's clocks.
struct ModuleClock {
  // Divider high 16 bits here, low 16 bits at the next address.
  std::uint16_t dividerRegister;
  std::uint16_t runRegister;
  std::uint16_t pulseAction;
};

// The packets of one FPGA module on the host side: its incoming queue, which
// the board's dispatcher fills, and what it puts into the board's outgoing
// queue. Every packet first passes the link check, which the board gives at
// construction and makes raise once the board has gone.
class ModulePort {
 public:
  ModulePort(std::uint8_t moduleId, plexa::PacketQueue& outgoingQueue, std::function<void()> linkCheck);
  ModulePort(const ModulePort&) = delete;
  ModulePort& operator=(const ModulePort&) = delete;

  std::uint8_t moduleId() const { return id; }
  plexa::PacketQueue& incoming() { return incomingQueue; }

  void checkLink() const;

  void sendRoute(std::uint16_t routeWord);
  void sendConfig(std::uint16_t address, std::uint16_t value);
  // A 32-bit value in two registers: high half at highAddress, low half at the next.
  void sendConfigPair(std::uint16_t highAddress, std::uint32_t value);
  void sendAction(std::uint16_t action);
  void sendWords(const WordRun& run);

  void setClockRate(const ModuleClock& clock, double baseClockHz, std::int64_t rateHz);
  void pulseClock(const ModuleClock& clock);
  void setClockRun(const ModuleClock& clock, bool run);

  // The register values of a clock divider and of a timestamper time unit
  // against a base clock; values the hardware cannot take raise
  // std::invalid_argument.
  static std::uint32_t clockDivider(double baseClockHz, std::int64_t rateHz);
  static std::uint32_t timeUnitCount(double baseClockHz, double seconds);

 private:
  std::uint8_t id;
  plexa::PacketQueue incomingQueue;
  plexa::PacketQueue& outgoingQueue;
  std::function<void()> linkCheck;
};

}  // namespace chipkit
