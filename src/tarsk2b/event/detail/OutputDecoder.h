#pragma once

// The output side of the event codec, written once for the families of this
// chip design (event/EventFamily.h). Included only by the units that
// instantiate it.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

#include "util/AppendDecoded.h"
#include "util/OutputWordTable.h"

namespace tarsk2b::event::detail {

template <class F>
class OutputDecoder {
 public:
  using InputEvent = typename F::InputEvent;
  using OutputEvent = typename F::OutputEvent;
  using ContextSensitiveEvent = typename F::ContextSensitiveEvent;

  // Bits 19-25 of an entry choose its record: the kind and the bits that
  // select within a kind.
  using WordTable = util::OutputWordTable<OutputEvent, 19, 7>;

  static constexpr const char* wrongRequestType =
      "Wrong request type: it was not possible to match ContextSensitiveEvent type to the current request";

  // One read entry: the event word in bits 0-31, the board's timestamp in bits
  // 32-63. Bits 22-25 of the word select the record; bits 26-31 are unused.
  static OutputEvent decode(std::uint64_t entry) {
    const auto word = static_cast<std::uint32_t>(entry);
    const auto timestamp = static_cast<std::uint32_t>(entry >> 32);
    const auto bits = [word](unsigned low, unsigned count) { return (word >> low) & ((1u << count) - 1u); };
    const unsigned kind = bits(22, 4);
    switch (kind) {
      case 9:
        return spike(9, bits(14, 1), bits(7, 7), bits(0, 7), timestamp);
      case 10:
        return sensorKind(bits, timestamp);
      case 11:
        return typename F::InputInterfaceEvent{bits(0, 20), false};
      case 12:
        if (bits(21, 1) != 0) return typename F::S2PMonitorEvent{bits(0, 20)};
        return typename F::InputInterfaceEvent{bits(0, 20), true};
      // Values are the two's complement of the word's lowest 16 or 8 bits,
      // and a weight's tag fills the byte from bit 9 up: the casts take
      // exactly those bits.
      case 13:
        return typename F::NeuronValue{static_cast<std::uint8_t>(bits(17, 5)), bits(16, 1) != 0,
                                       static_cast<std::int16_t>(static_cast<std::uint16_t>(word))};
      case 14:
        return typename F::BiasValue{static_cast<std::uint8_t>(bits(17, 5)), bits(16, 1) != 0,
                                     static_cast<std::int16_t>(static_cast<std::uint16_t>(word))};
      case 15:
        if (bits(21, 1) != 0) return ContextSensitiveEvent{bits(0, 21)};
        return typename F::WeightValue{static_cast<std::uint8_t>(word >> 9), bits(8, 1) != 0,
                                       static_cast<std::int8_t>(static_cast<std::uint8_t>(word))};
      default:
        return spike(kind, bits(12, 10), bits(6, 6), bits(0, 6), timestamp);
    }
  }

  // A payload of 8-byte little-endian entries. A remnant of 4 to 7 bytes holds
  // a whole event word without its whole timestamp: the word is decoded with
  // timestamp 0, and the bytes beyond the payload are never read. Returns
  // whether every entry was a CNN-layer spike (true for none), so that a
  // caller pairing answers can leave such a payload's records be.
  [[gnu::flatten]] static bool decodeEntries(const std::uint8_t* data, std::size_t size,
                                             std::vector<OutputEvent>& out) {
    const std::size_t whole = size / 8;
    const bool halfEntry = size % 8 >= 4;
    // Room for the remnant too, so that it never moves the records again.
    const std::size_t needed = out.size() + whole + (halfEntry ? 1 : 0);
    if (needed > out.capacity()) out.reserve(std::max(needed, 2 * out.capacity()));
    // Lambdas rather than function pointers, so that they inline.
    const bool onlySpikes = util::appendThroughTable(
        out, data, whole, wordTable(), [](std::uint64_t entry) { return isCnnSpike(entry); }, 0,
        [](std::uint64_t entry) { return cnnSpikeLow(entry); },
        [](std::uint64_t entry) { return decode(entry); });
    if (!halfEntry) return onlySpikes;
    out.push_back(decode(loadLittleEndian32(data + 8 * whole)));
    return false;
  }

  static OutputEvent asReadoutValue(const ContextSensitiveEvent& event) {
    return typename F::ReadoutValue{event.value & 0x1FFFFFu};
  }

  // Registers answer with 8 bits, memories with 9; the rest of the word is not
  // theirs.
  static OutputEvent pair(const ContextSensitiveEvent& event, const InputEvent& request) {
    return std::visit(
        [&event](const auto& r) -> OutputEvent {
          using R = std::remove_cvref_t<decltype(r)>;
          if constexpr (std::is_same_v<R, typename F::WriteRegisterValue> ||
                        std::is_same_v<R, typename F::ReadRegisterValue>) {
            return typename F::RegisterValue{r.layer, r.type, r.index,
                                             static_cast<std::uint16_t>(event.value & 0xFF)};
          } else if constexpr (std::is_same_v<R, typename F::ReadMemoryValue>) {
            return typename F::MemoryValue{r.dataSel, r.id, r.layer, r.address,
                                           static_cast<std::uint16_t>(event.value & 0x1FF)};
          } else {
            throw std::runtime_error(wrongRequestType);
          }
        },
        request);
  }

  // Each context-sensitive word answers the oldest pending request; with none
  // pending it is the readout block's own value.
  static OutputEvent resolve(const ContextSensitiveEvent& event, std::deque<InputEvent>& pending) {
    if (pending.empty()) return asReadoutValue(event);
    OutputEvent paired = pair(event, pending.front());
    pending.pop_front();
    return paired;
  }

  // Appends one entry per answer that the batch will cause, and returns the
  // read-back flag after the batch. In read-back mode the chip answers a
  // register write twice, a register or memory read once, and the write that
  // switches the mode on or off once more.
  static bool expectAnswers(std::deque<InputEvent>& pending, bool readBack,
                            const std::vector<InputEvent>& batch) {
    for (const InputEvent& event : batch) {
      if (const auto* write = std::get_if<typename F::WriteRegisterValue>(&event)) {
        if (switchesReadBack(*write)) {
          const bool next = (write->data & 0xC0) != 0;
          const int copies = readBack && next ? 2 : (readBack || next ? 1 : 0);
          for (int c = 0; c < copies; ++c) pending.push_back(event);
          readBack = next;
          continue;
        }
        if (readBack) {
          pending.push_back(event);
          pending.push_back(event);
        }
        continue;
      }
      if (readBack && (std::holds_alternative<typename F::ReadRegisterValue>(event) ||
                       std::holds_alternative<typename F::ReadMemoryValue>(event))) {
        pending.push_back(event);
      }
    }
    return readBack;
  }

 private:
  template <class Bits>
  static OutputEvent sensorKind(const Bits& bits, std::uint32_t timestamp) {
    if constexpr (F::hasPixelFilter) {
      switch (bits(19, 3)) {
        case 0:
          break;
        case 4:
          return typename F::FilterValueCurrent{static_cast<std::uint16_t>(bits(0, 16))};
        case 6:
          return typename F::FilterDvsEvent{static_cast<std::uint8_t>(bits(0, 7)),
                                            static_cast<std::uint8_t>(bits(7, 7)), bits(14, 1) != 0};
        default:
          return typename F::FilterValuePrevious{static_cast<std::uint16_t>(bits(0, 16))};
      }
    }
    return typename F::DvsEvent{bits(14, 1) != 0, static_cast<std::uint8_t>(bits(7, 7)),
                                static_cast<std::uint8_t>(bits(0, 7)), timestamp};
  }

  // Spikes of the CNN layers (kinds 0 to 8) are nearly all of a running
  // chip's output; decoding a payload gives them a short way of their own.
  // The test and the layer read the kind as the same expression, so that they
  // share it.
  static std::uint32_t kindOf(std::uint64_t entry) {
    std::uint32_t kind = static_cast<std::uint32_t>(entry) >> 22 & 0xF;
    // Opaque to the optimiser, which would otherwise test the masked bits in
    // place and extract the layer a second time.
    asm("" : "+r"(kind));
    return kind;
  }

  static bool isCnnSpike(std::uint64_t entry) { return kindOf(entry) < 9; }

  static const WordTable& wordTable() {
    static const WordTable table(&OutputDecoder::decode);
    // Names the table built at load, so that every family that decodes has it.
    (void)&wordTableAtLoad;
    return table;
  }

  // Built at the library's load, before any thread of it can be first to
  // build it: a fork while a thread built it would leave the child waiting.
  static inline const WordTable* const wordTableAtLoad = &wordTable();

  // The first eight bytes of a CNN-layer spike's record (layer, feature, y,
  // x); its timestamp is the entry's upper half, in place in bytes 8-11.
  static std::uint64_t cnnSpikeLow(std::uint64_t entry) {
    using Spike = typename F::Spike;
    static_assert(std::endian::native == std::endian::little && sizeof(Spike) == 12 &&
                      offsetof(Spike, feature) == 2 && offsetof(Spike, y) == 4 && offsetof(Spike, x) == 5 &&
                      offsetof(Spike, timestamp) == 8,
                  "spikes are assembled as the bytes of a little-endian 12-byte record");
    const auto word = static_cast<std::uint32_t>(entry);
    const std::uint32_t layer = kindOf(entry);
    const std::uint32_t feature = (word >> 12) & 0x3FF;
    // One multiplication places two copies of bits 0-11 at bits 26 and 40:
    // they do not overlap, so no carry crosses them, and the mask keeps y (word
    // bits 6-11) in byte 4 and x (word bits 0-5) in byte 5.
    constexpr std::uint64_t twoCopies = (std::uint64_t{1} << 26) | (std::uint64_t{1} << 40);
    const std::uint64_t coordinates = (std::uint64_t{word} & 0xFFF) * twoCopies & 0x3F3F'0000'0000;
    return layer | feature << 16 | coordinates;
  }

  static OutputEvent spike(unsigned layer, unsigned feature, unsigned y, unsigned x,
                           std::uint32_t timestamp) {
    return typename F::Spike{static_cast<std::uint8_t>(layer), static_cast<std::uint16_t>(feature),
                             static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x), timestamp};
  }

  static bool switchesReadBack(const typename F::WriteRegisterValue& write) {
    return write.layer == F::readoutRegisterLayer && write.index == F::readoutConfigurationIndex;
  }

  static std::uint32_t loadLittleEndian32(const std::uint8_t* bytes) {
    std::uint32_t value = 0;
    for (int b = 3; b >= 0; --b) value = (value << 8) | bytes[b];
    return value;
  }
};

}  // namespace tarsk2b::event::detail
