/*
 * Translates between a tarsk family's events and the dev-kit module's packets. Encoding sorts a
 * batch into one run of words per packet kind, with each field placed at fixed bits. Decoding
 * picks a decoder by the packet's format and kind, cuts the payload into little-endian words and
 * passes them to the family's own decode functions. The module class adds the control actions and
 * configuration writes, sent through the port of its base class.
 */
#pragma once

// The definitions of the dev-kit module of the tarsk design; included only by
// the file that instantiates a family's module.

#include <algorithm>
#include <utility>
#include <variant>

#include "chipkit/BitField.h"
#include "chipkit/detail/PlexaChipModuleImpl.h"
#include "tarsk/devkit/DevKitModule.h"
#include "util/AlternativeIndex.h"

namespace tarskDevKit {

namespace detail {

// The module's action codes.
enum Action : std::uint16_t {
  ResetRegisters = 2,
  AssertReset = 4,
  DeassertReset = 5,
  PulseReadoutClk = 7,
};

// The packet kind travels as the header's extension format, the value that kindOf reads back from
// an answer.
constexpr chipkit::WordPacking packing(PacketKind kind, std::size_t wordBytes) {
  return {static_cast<plexa::HdrExtFmt>(kind), plexa::PktFmt::Ev32, wordBytes};
}

// The runs in their sending order.
enum Run : std::size_t {
  // These values index both RunPackings and the vector that encode returns, so a kind added or
  // moved here needs the same change in RunPackings. Writes stand before reads, so a batch that
  // writes and reads one register sends the write first.
  InputInterfaceRun,
  RegisterWriteRun,
  RegisterReadRun,
  MemoryWriteRun,
  MemoryReadRun,
  SpikeRun,
  ProbeReadRun,
  RunCount
};

// The last number is the bytes sent per word, and must cover the highest bit encode sets for that
// run; higher bits would not travel.
inline constexpr chipkit::WordPacking RunPackings[RunCount] = {
    packing(PacketKind::InputInterface, 6), packing(PacketKind::RegisterWrite, 4),
    packing(PacketKind::RegisterRead, 2),   packing(PacketKind::MemoryWrite, 4),
    packing(PacketKind::MemoryRead, 4),     {plexa::HdrExtFmt::Plain, plexa::PktFmt::Raw, 8},
    packing(PacketKind::ProbeRead, 2),
};

// Checks that the value fits in the given number of bits, so that an oversized field cannot spill
// into its neighbour; record and field name the culprit in the error.
inline std::uint64_t fit(std::uint64_t value, unsigned width, const char* record, const char* field) {
  return chipkit::checkedField(value, width, record, field, "its word");
}

// One word of a payload of `wordBytes`-byte little-endian words; bytes past
// the payload's end count as zero.
inline std::uint64_t paddedWord(const plexa::PacketBuffer& packet, std::size_t at, std::size_t wordBytes) {
  std::uint64_t word = 0;
  // Runs from the highest byte down, so the first payload byte ends up lowest: bytes 01 02 03 04
  // give 0x04030201, and with only 01 02 present the result is 0x0201.
  for (std::size_t b = wordBytes; b-- > 0;) {
    const std::size_t offset = at + b;
    word = word << 8 | (offset < packet.size ? packet.payload[offset] : 0);
  }
  return word;
}

template <class OutputEvent, class Decode>
void appendWords(const plexa::PacketBuffer& packet, std::size_t wordBytes, std::size_t count, Decode decode,
                 std::vector<OutputEvent>& out) {
  // The caller chooses count, and with it whether a partial last word is dropped or padded with
  // zeros. Events are added behind those already in out.
  out.reserve(out.size() + count);
  for (std::size_t i = 0; i < count; ++i) {
    out.push_back(decode(paddedWord(packet, i * wordBytes, wordBytes)));
  }
}

inline std::size_t payloadBytes(const plexa::PacketBuffer& packet) {
  // A packet may state a size beyond what its buffer can hold; the cap keeps the word counts
  // within the buffer.
  return static_cast<std::size_t>(std::min<std::uint64_t>(packet.size, plexa::PacketBuffer::MaxPayloadBytes));
}

// Counts words rounding up, so a partial one counts as whole: 8 bytes of 6-byte words give (8 + 5)
// / 6 = 2, and 0 bytes give 0.
inline std::size_t started(std::size_t bytes, std::size_t wordBytes) { return (bytes + wordBytes - 1) / wordBytes; }

// The kind sits in the header from bit 24 up. A value that matches no enumerator is possible and
// falls to the default case in decodeAnswers.
inline PacketKind kindOf(const plexa::PacketBuffer& packet) { return static_cast<PacketKind>(packet.header >> 24); }

}  // namespace detail

template <class E>
std::vector<chipkit::WordRun> DevKitModuleCodec<E>::encode(const std::vector<InputEvent>& events) {
  using namespace detail;
  // All runs are returned, those without words included. Events keep their order within a run, but
  // not across runs.
  std::vector<chipkit::WordRun> runs(RunCount);
  for (std::size_t run = 0; run < RunCount; ++run) runs[run].packing = RunPackings[run];
  for (const InputEvent& event : events) {
    std::visit(
        [&](const auto& e) {
          using T = std::decay_t<decltype(e)>;
          // The alternatives by index: 0 Spike, 1 to 9 the input-interface
          // events, 10 WriteRegisterValue, 11 ReadRegisterValue, 12
          // WriteMemoryValue, 13 ReadMemoryValue, 14 ReadProbe.
          constexpr std::size_t index = util::alternativeIndex<T, InputEvent>;
          if constexpr (index == 0) {
            // From the low end: x in bits 0 to 6, y in 7 to 13, feature in 14 to 23, layer from 24
            // and timestamp from 32. With x 1, y 2, feature 3, layer 4 and timestamp 0 the word is
            // 0x0400C101. Layer and timestamp skip fit; their braces only accept types that
            // convert without narrowing.
            runs[SpikeRun].words.push_back(fit(e.x, 7, "Spike", "x") | fit(e.y, 7, "Spike", "y") << 7 |
                                           fit(e.feature, 10, "Spike", "feature") << 14 |
                                           std::uint64_t{e.layer} << 24 | std::uint64_t{e.timestamp} << 32);
          } else if constexpr (index <= 9) {
            // Input-interface words use bits 0 to 40; the low 48 travel.
            runs[InputInterfaceRun].words.push_back(E::encodeInputInterfaceEvent(event));
          } else if constexpr (index == 10) {
            // Data lies lowest, the index in bits 16 to 21 and the layer from 22: data 5, index 3
            // and layer 1 give 0x430005.
            runs[RegisterWriteRun].words.push_back(std::uint64_t{e.data} |
                                                   fit(e.index, 6, "WriteRegisterValue", "index") << 16 |
                                                   std::uint64_t{e.layer} << 22);
          } else if constexpr (index == 11) {
            // With no data to carry, the index moves down to bit 0 and the layer to bit 6, so
            // index 5 in layer 2 gives 0x85 in a 2-byte word.
            runs[RegisterReadRun].words.push_back(fit(e.index, 6, "ReadRegisterValue", "index") |
                                                  std::uint64_t{e.layer} << 6);
          } else if constexpr (index == 12) {
            // Data takes bits 0 to 8, the address 9 to 21 and the layer those from 22: data 1,
            // address 2 and layer 1 give 0x400401.
            runs[MemoryWriteRun].words.push_back(fit(e.data, 9, "WriteMemoryValue", "data") |
                                                 fit(e.address, 13, "WriteMemoryValue", "address") << 9 |
                                                 std::uint64_t{e.layer} << 22);
          } else if constexpr (index == 13) {
            // The address starts at bit 0 here and the layer at bit 13, unlike in the write word,
            // where both sit 9 bits higher.
            runs[MemoryReadRun].words.push_back(fit(e.address, 13, "ReadMemoryValue", "address") |
                                                std::uint64_t{e.layer} << 13);
          } else {
            // Stops the build if InputEvent gains an alternative, which would otherwise be encoded
            // as a probe read.
            static_assert(index == 14);
            runs[ProbeReadRun].words.push_back(std::uint64_t{e.core});
          }
        },
        event);
  }
  return runs;
}

template <class E>
std::size_t DevKitModuleCodec<E>::eventCapacity(const plexa::PacketBuffer& packet) {
  // Enough for any of the packet's decodings: the narrowest words are 4 bytes.
  return detail::started(detail::payloadBytes(packet), 4);
}

template <class E>
void DevKitModuleCodec<E>::decodeAnswers(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& events,
                                         bool readoutValues) {
  using Decoding = DevKitDecoding<E>;
  // Raw packets are monitor events whatever their kind bits say, so the format must be tested
  // before the kind.
  if (packet.format() == static_cast<std::uint32_t>(plexa::PktFmt::Raw)) {
    Decoding::appendDecodedMonitorEvents(packet, events);
    return;
  }
  if (packet.format() != static_cast<std::uint32_t>(plexa::PktFmt::Ev32)) return;
  switch (detail::kindOf(packet)) {
    case PacketKind::RegisterValue:
      Decoding::appendDecodedRegisterValueEvents(packet, events);
      break;
    case PacketKind::MemoryValue:
      Decoding::appendDecodedMemoryValueEvents(packet, events);
      break;
    case PacketKind::ProbeValue:
      Decoding::appendDecodedProbeValueEvents(packet, events);
      break;
    case PacketKind::BistValue:
      Decoding::appendDecodedBistValueEvents(packet, events);
      break;
    case PacketKind::ReadoutValue:
      // A caller that passes false drops readout packets without an error.
      if (readoutValues) Decoding::appendDecodedReadoutValueEvents(packet, events);
      break;
    default:
      // Other kinds are skipped, so an unexpected packet adds no events and does not disturb the
      // rest of a drain.
      break;
  }
}

template <class E>
void DevKitDecoding<E>::appendDecodedMonitorEvents(const plexa::PacketBuffer& packet,
                                                   std::vector<OutputEvent>& out) {
  // A last word counts once at least half of its 8 bytes are there: 12 bytes give (12 + 4) / 8 = 2
  // words, the second with a zero upper half, while 11 bytes give 1.
  detail::appendWords(packet, 8, (detail::payloadBytes(packet) + 4) / 8, E::decodeOutputEvent, out);
}

template <class E>
void DevKitDecoding<E>::appendDecodedRegisterValueEvents(const plexa::PacketBuffer& packet,
                                                         std::vector<OutputEvent>& out) {
  // Rounds down, so a partial last word is dropped: 10 bytes give 2 events. Memory and probe
  // values are counted the same way.
  detail::appendWords(packet, 4, detail::payloadBytes(packet) / 4, E::decodeRegisterValueEvent, out);
}

template <class E>
void DevKitDecoding<E>::appendDecodedMemoryValueEvents(const plexa::PacketBuffer& packet,
                                                       std::vector<OutputEvent>& out) {
  detail::appendWords(packet, 4, detail::payloadBytes(packet) / 4, E::decodeMemoryValueEvent, out);
}

template <class E>
void DevKitDecoding<E>::appendDecodedProbeValueEvents(const plexa::PacketBuffer& packet,
                                                      std::vector<OutputEvent>& out) {
  detail::appendWords(packet, 4, detail::payloadBytes(packet) / 4, E::decodeProbeValueEvent, out);
}

template <class E>
void DevKitDecoding<E>::appendDecodedBistValueEvents(const plexa::PacketBuffer& packet,
                                                     std::vector<OutputEvent>& out) {
  // Rounds up, unlike the register, memory and probe values: a cut-off last word is still decoded,
  // with its absent bytes as zero.
  detail::appendWords(packet, 6, detail::started(detail::payloadBytes(packet), 6), E::decodeBistValueEvent, out);
}

template <class E>
void DevKitDecoding<E>::appendDecodedReadoutValueEvents(const plexa::PacketBuffer& packet,
                                                        std::vector<OutputEvent>& out) {
  // Also rounds up, so 10 bytes give 3 events here, where a register packet of that size gives 2.
  detail::appendWords(packet, 4, detail::started(detail::payloadBytes(packet), 4), E::decodeReadoutValueEvent,
                      out);
}

// The link check is handed to the base class, and the outgoing queue is taken by reference, so it
// has to outlive the module.
template <class Codec>
DevKitModule<Codec>::DevKitModule(plexa::PacketQueue& outgoingQueue, std::function<void()> linkCheck)
    : chipkit::PlexaChipModule<Codec>(ModuleId, outgoingQueue, std::move(linkCheck)) {}

template <class Codec>
void DevKitModule<Codec>::writeConfig(std::uint16_t address, std::uint16_t value) {
  // The port belongs to a base class that depends on Codec, so it is found only through this->; a
  // bare name would not compile.
  this->port.sendConfig(address, value);
}

template <class Codec>
void DevKitModule<Codec>::resetRegisters() {
  this->port.sendAction(detail::ResetRegisters);
}

template <class Codec>
void DevKitModule<Codec>::assertReset() {
  this->port.sendAction(detail::AssertReset);
}

template <class Codec>
void DevKitModule<Codec>::deassertReset() {
  this->port.sendAction(detail::DeassertReset);
}

template <class Codec>
void DevKitModule<Codec>::pulseReadoutClk() {
  this->port.sendAction(detail::PulseReadoutClk);
}

}  // namespace tarskDevKit
