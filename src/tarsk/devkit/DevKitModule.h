#pragma once

// The chip I/O module of the boards that carry a chip of the tarsk design
// (tarsk and morvic): seven kinds of input word, each batched into packets of
// its own kind, and six kinds of answer packet. Each twin family names its
// event traits; the packets and codes are the same.

#include <cstdint>
#include <functional>
#include <vector>

#include "chipkit/ModulePort.h"
#include "chipkit/PlexaChipModule.h"
#include "plexa/PacketBuffer.h"
#include "plexa/PacketQueue.h"

namespace tarskDevKit {

// The module's header-extension kinds.
enum class PacketKind : std::uint8_t {
  Action = 0,
  InputInterface = 1,
  RegisterWrite = 3,
  RegisterRead = 4,
  MemoryWrite = 5,
  MemoryRead = 6,
  RegisterValue = 8,
  MemoryValue = 9,
  ProbeRead = 10,
  ProbeValue = 11,
  BistValue = 12,
  ReadoutValue = 13,
};

// How the module carries a twin family's events. E is the family's event
// traits:
//   using InputEvent, OutputEvent;
//   static std::uint64_t encodeInputInterfaceEvent(const InputEvent&);
//   static OutputEvent decodeOutputEvent(std::uint64_t), decodeRegisterValueEvent,
//       decodeMemoryValueEvent, decodeProbeValueEvent, decodeBistValueEvent,
//       decodeReadoutValueEvent;
template <class E>
struct DevKitModuleCodec {
  using InputEvent = typename E::InputEvent;
  using OutputEvent = typename E::OutputEvent;
  static constexpr std::uint16_t routeWord = 0x0040;

  // The word runs in their sending order: input interface, register write,
  // register read, memory write, memory read, spike, probe read. A field value
  // wider than its place in its word is refused with std::invalid_argument.
  static std::vector<chipkit::WordRun> encode(const std::vector<InputEvent>& events);
  static std::size_t eventCapacity(const plexa::PacketBuffer& packet);
  static void decode(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& events) {
    decodeAnswers(packet, events, true);
  }
  // Appends the records of one packet by its format and kind; readout values
  // (kind 13) only where the board sends them.
  static void decodeAnswers(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& events,
                            bool readoutValues);
};

// The answer decoders of the module's packets, each appending the records of
// one packet. A payload that ends inside a word gives that word with its
// missing bytes zero.
template <class E>
struct DevKitDecoding {
  using OutputEvent = typename E::OutputEvent;
  // Raw packets: 64-bit monitor words, (payload bytes + 4) / 8 of them.
  static void appendDecodedMonitorEvents(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& out);
  // Kinds 8, 9 and 11: 32-bit words, payload bytes / 4 of them.
  static void appendDecodedRegisterValueEvents(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& out);
  static void appendDecodedMemoryValueEvents(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& out);
  static void appendDecodedProbeValueEvents(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& out);
  // Kind 12: 48-bit words, one per started 6 bytes.
  static void appendDecodedBistValueEvents(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& out);
  // Kind 13: 32-bit words, one per started 4 bytes.
  static void appendDecodedReadoutValueEvents(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& out);
};

// Host side of module 2: it only queues packets for the reader/writer and
// decodes what the board's routing puts into its incoming queue.
template <class Codec>
class DevKitModule : public chipkit::PlexaChipModule<Codec> {
 public:
  static constexpr std::uint8_t ModuleId = 2;

  // Every packet the module queues, and every read that finds nothing, first
  // passes the link check; the board makes it raise once the board has gone.
  DevKitModule(plexa::PacketQueue& outgoingQueue, std::function<void()> linkCheck);

  void writeConfig(std::uint16_t address, std::uint16_t value);
  void resetRegisters();
  void assertReset();
  void deassertReset();
  void pulseReadoutClk();
};

}  // namespace tarskDevKit
