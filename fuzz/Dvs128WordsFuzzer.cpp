// The dvs128 chip's words as they arrive: packets of module 2 from the board,
// and 64-bit words that Python hands to the decoders. The first input byte
// picks the form, the rest is read.
//
// Packets (raw, filter values, register values, any other extension): the
// events decoded depend on the payload only, never on the bytes of the buffer
// behind it, and are no more than the packet has room for; a filter word that
// is no filter value is dropped, not thrown.
// Words: each decoder either gives a record whose fields fit their places or
// refuses with its own text, exactly when the word's head or type says so;
// what decodes as input encodes back to the word's field bits.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "FuzzSupport.h"
#include "dvs128/event/EventWords.h"
#include "dvs128/testboard/PlexaModule.h"

using fuzzsupport::check;
using namespace dvs128::event;
using dvs128Testboard::Dvs128ModuleCodec;

namespace {

std::vector<OutputEvent> decodePacket(std::uint32_t header, const std::uint8_t* data, std::size_t size,
                                      std::uint8_t filler) {
  plexa::PacketBuffer packet;
  packet.payload.fill(filler);
  std::memcpy(packet.payload.data(), data, size);
  packet.size = size;
  packet.header = header;
  std::vector<OutputEvent> events;
  Dvs128ModuleCodec::decode(packet, events);
  check(events.size() <= Dvs128ModuleCodec::eventCapacity(packet),
        "more events than the packet has room for");
  return events;
}

void readPacket(std::uint8_t kind, const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > plexa::PacketBuffer::MaxPayloadBytes) return;
  static constexpr std::uint32_t headers[] = {0x00000200, 0x01004200, 0x08004200, 0x02004200};
  const std::uint32_t header = headers[kind % 4] | static_cast<std::uint32_t>(size - 1) |
                               (kind % 4 == 0 ? 0 : static_cast<std::uint32_t>(size - 1) << 16);
  const auto events = decodePacket(header, data, size, 0x00);
  check(events == decodePacket(header, data, size, 0xFF), "bytes past the payload were read");
}

std::uint64_t fieldBits(std::uint64_t word) {
  const std::uint64_t head = word >> 40 & 3;
  if (head == 2) return word & ((std::uint64_t{3} << 40) | 0x7FFF);
  const bool write = (word >> 33 & 1) != 0;
  return word & ((std::uint64_t{3} << 40) | 0x3FFF | (write ? (std::uint64_t{1} << 33) | 0x7FFF8000 : 0));
}

template <class F>
bool refusedWith(F decode, const char* text) {
  try {
    decode();
    return false;
  } catch (const std::runtime_error& error) {
    check(std::string(error.what()) == text, "a refusal with another text");
    return true;
  }
}

void readWord(std::uint64_t word) {
  const std::uint64_t head = word >> 40 & 3;
  const bool inputRefused = refusedWith([&] { decodeInputEvent(word); }, "unknown input event head");
  check(inputRefused == (head < 2), "an input word refused for another head");
  if (!inputRefused) {
    check(encodeInputInterfaceEvent(decodeInputEvent(word)) == fieldBits(word),
          "a decoded input word does not encode back to its fields");
  }
  const auto sensor = std::get<DvsEvent>(decodeDvsEvent(word));
  check(sensor.layer < 16 && sensor.y < 128 && sensor.x < 128, "a sensor field wider than its place");
  const bool filterRefused = refusedWith([&] { decodeFilterValueEvent(word); }, "event is not filter value");
  check(filterRefused == ((word >> 38 & 0xF) != 7), "a filter word refused for another type");
  const auto value = std::get<RegisterValue>(decodeRegisterValueEvent(word));
  check(value.index < 64 && value.data < 256, "a register field wider than its place");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return -1;
  fuzzsupport::AllocationBound bound(size);
  const std::uint8_t kind = data[0];
  if (kind < 128) {
    readPacket(kind, data + 1, size - 1);
  } else {
    for (std::size_t at = 1; at + 8 <= size; at += 8) {
      std::uint64_t word = 0;
      for (std::size_t b = 8; b-- > 0;) word = word << 8 | data[at + b];
      readWord(word);
    }
  }
  return 0;
}
