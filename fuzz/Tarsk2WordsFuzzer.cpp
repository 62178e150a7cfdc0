// The tarsk2 chip's words as they arrive: read entries from the board, and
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
#include "tarsk2/event/InputWords.h"
#include "tarsk2/event/OutputDecoding.h"

using fuzzsupport::check;
using namespace tarsk2::event;

namespace {
// Layers 13 and 15 address sensor events.
constexpr bool isSensorLayer(std::uint8_t layer) { return (layer & 0xD) == 0xD; }
constexpr bool biasReadsDecodeWide = true;

#include "TwinWordsFuzz.inc"
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzzWords(data, size);
}
