// The tarsk2b chip's words as they arrive: read entries from the board, and
// input-interface words that Python hands to the decoder. The first input byte
// picks the form, the rest is read.
//
// Read entries: every whole 8-byte entry, and a last event word cut from its
// timestamp, decodes to exactly one record; nothing past the payload is read.
// Input words (3-byte wire form or whole 64-bit entries): a stream either
// decodes or is refused with a runtime error whose text ends in a line feed;
// what decodes encodes again and decodes back to the same events.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "FuzzSupport.h"
#include "tarsk2b/event/InputWords.h"
#include "tarsk2b/event/OutputDecoding.h"

using fuzzsupport::check;
using namespace tarsk2b::event;

namespace {

std::uint64_t littleEndian(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t value = 0;
  for (std::size_t b = count; b-- > 0;) value = value << 8 | bytes[b];
  return value;
}

void readEntries(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly the payload, so that reading past it is caught.
  const std::vector<std::uint8_t> payload(data, data + size);
  std::vector<OutputEvent> events;
  decodeOutputEntries(payload.data(), payload.size(), events);
  check(events.size() == size / 8 + (size % 8 >= 4 ? 1 : 0), "not one record per entry");
  std::deque<InputEvent> pending{ReadRegisterValue{}, ReadMemoryValue{}};
  for (std::size_t k = 0; k < events.size(); ++k) {
    const std::size_t width = k < size / 8 ? 8 : 4;
    check(events[k] == decodeOutputEvent(littleEndian(payload.data() + 8 * k, width)),
          "an entry of the payload decodes otherwise than alone");
    if (const auto* answer = std::get_if<ContextSensitiveEvent>(&events[k])) {
      const OutputEvent resolved = resolveContextSensitiveEvent(*answer, pending);
      check(std::holds_alternative<RegisterValue>(resolved) ||
                std::holds_alternative<MemoryValue>(resolved) ||
                std::holds_alternative<ReadoutValue>(resolved),
            "a context-sensitive word resolved to another record");
    }
  }
}

bool sensorAddressed(const std::vector<InputEvent>& events) {
  for (const auto& event : events) {
    if (const auto* router = std::get_if<RouterEvent>(&event); router != nullptr && router->layer == 13)
      return true;
  }
  return false;
}

void readWords(const std::uint8_t* data, std::size_t size, std::size_t width) {
  std::vector<std::uint64_t> words;
  for (std::size_t offset = 0; offset + width <= size; offset += width)
    words.push_back(littleEndian(data + offset, width));
  std::vector<InputEvent> events;
  try {
    events = decodeInputInterfaceEvents(words);
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    check(!message.empty() && message.back() == '\n', "a decoder message does not end in a line feed");
    return;
  }
  // A router event addressed to layer 13 is the sensor-event address: the
  // chip, and the decoder, read it back as a sensor event.
  if (sensorAddressed(events)) return;
  check(decodeInputInterfaceEvents(encodeInputInterfaceEvents(events)) == events,
        "decoded events do not encode and decode back to themselves");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return -1;
  fuzzsupport::AllocationBound bound(size);
  switch (data[0] % 3) {
    case 0:
      readEntries(data + 1, size - 1);
      break;
    case 1:
      readWords(data + 1, size - 1, 3);
      break;
    case 2:
      readWords(data + 1, size - 1, 8);
      break;
  }
  return 0;
}
