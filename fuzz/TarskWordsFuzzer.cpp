// The tarsk chip's words as they arrive: payloads of monitor words and of the
// answer words of each packet kind, and input-interface words that Python
// hands to the decoder. The first input byte picks the decoder, the rest is
// read.
//
// Payloads: every whole word decodes to exactly the record that word gives
// alone, and nothing past the payload is read (a remnant is not an event).
// Input words: every word decodes to an event whose word, encoded again,
// decodes to the same event.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "morvic/event/Events.h"
#include "tarsk/event/Events.h"

using fuzzsupport::check;

namespace {

std::uint64_t littleEndian(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t b = count; b-- > 0;) value = value << 8 | bytes[b];
  return value;
}

template <class OutputEvent>
void readPayload(const std::uint8_t* data, std::size_t size, std::size_t wordBytes,
                 OutputEvent (*decode)(std::uint64_t),
                 void (*decodeWords)(const std::uint8_t*, std::size_t, std::size_t,
                                     OutputEvent (*)(std::uint64_t), std::vector<OutputEvent>&)) {
  // A copy of exactly the payload, so that reading past it is caught.
  const std::vector<std::uint8_t> payload(data, data + size);
  std::vector<OutputEvent> events;
  decodeWords(payload.data(), payload.size(), wordBytes, decode, events);
  check(events.size() == size / wordBytes, "not one record per whole word");
  for (std::size_t k = 0; k < events.size(); ++k) {
    check(events[k] == decode(littleEndian(payload.data() + wordBytes * k, wordBytes)),
          "a word of the payload decodes otherwise than alone");
  }
}

void readInputWords(const std::uint8_t* data, std::size_t size) {
  for (std::size_t offset = 0; offset + 8 <= size; offset += 8) {
    const std::uint64_t word = littleEndian(data + offset, 8);
    for (const bool timestamped : {false, true}) {
      const auto event = tarsk::event::decodeInputEvent(word, timestamped);
      check(event.index() <= 9, "an input word decoded to a record no word carries");
      if (event.index() == 0) continue;  // a timestamped router word: its encoding is another layout
      const std::uint64_t again = tarsk::event::encodeInputInterfaceEvent(event);
      check(tarsk::event::decodeInputEvent(again, timestamped) == event,
            "a decoded input word does not encode back");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return -1;
  fuzzsupport::AllocationBound bound(size);
  const std::uint8_t* rest = data + 1;
  const std::size_t restSize = size - 1;
  namespace t = tarsk::event;
  switch (data[0] % 8) {
    case 0:
      readPayload(rest, restSize, 8, t::decodeOutputEvent, t::decodeWords);
      break;
    case 1:
      readPayload(rest, restSize, 4, t::decodeRegisterValueEvent, t::decodeWords);
      break;
    case 2:
      readPayload(rest, restSize, 4, t::decodeMemoryValueEvent, t::decodeWords);
      break;
    case 3:
      readPayload(rest, restSize, 4, t::decodeProbeValueEvent, t::decodeWords);
      break;
    case 4:
      readPayload(rest, restSize, 6, t::decodeBistValueEvent, t::decodeWords);
      break;
    case 5:
      readPayload(rest, restSize, 4, t::decodeReadoutValueEvent, t::decodeWords);
      break;
    case 6:
      readPayload(rest, restSize, 8, morvic::event::decodeOutputEvent, morvic::event::decodeWords);
      break;
    case 7:
      readInputWords(rest, restSize);
      break;
  }
  return 0;
}
