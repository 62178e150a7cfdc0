#pragma once

// The dvs128 chip's words: the 64-bit input-interface word made from an input
// event, and the decoders of input words, sensor-event words, filter-value
// words and register-value words.

#include <cstdint>

#include "dvs128/event/Events.h"

namespace dvs128::event {

// A field value wider than its place in the word raises std::invalid_argument
// "<record> <field> <value> does not fit in the <width> bits of its input
// word"; the word never holds bits 42-63.
// Register writes and reads share head 0: only the packets that carry them
// tell them apart.
std::uint64_t encodeInputInterfaceEvent(InputEvent event);

// The pixel or filter event of an input word; a register word (head 0 or 1)
// raises std::runtime_error "unknown input event head".
InputEvent decodeInputEvent(std::uint64_t word);

OutputEvent decodeDvsEvent(std::uint64_t word);

// A word whose type field (bits 38-41) is not 7 raises std::runtime_error
// "event is not filter value".
OutputEvent decodeFilterValueEvent(std::uint64_t word);

OutputEvent decodeRegisterValueEvent(std::uint64_t word);

}  // namespace dvs128::event
