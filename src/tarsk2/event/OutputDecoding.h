#pragma once

// Decoding of the tarsk2 chip's read entries into output records, and the
// pairing of its context-sensitive answers with the register and memory reads
// that caused them.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "tarsk2/event/InputEvents.h"
#include "tarsk2/event/OutputEvents.h"

namespace tarsk2::event {

// One read entry (event word in bits 0-31, timestamp in bits 32-63). Every
// entry decodes; only spikes and sensor events keep the timestamp.
OutputEvent decodeOutputEvent(std::uint64_t entry);

// Appends the records of a payload of 8-byte little-endian entries. Reads
// only inside the payload: a last entry cut after its event word is decoded
// with timestamp 0, and a remnant shorter than an event word is not read.
void decodeOutputEntries(const std::uint8_t* payload, std::size_t size, std::vector<OutputEvent>& out);

// A context-sensitive word that answers no request: the readout block's value
// (its low 21 bits).
OutputEvent decodeContextSensitiveEventAsReadoutEvent(const ContextSensitiveEvent& event);

// The answer to a register write or read (a RegisterValue) or to a memory
// read (a MemoryValue); any other request throws std::runtime_error.
OutputEvent decodeContextSensitiveEvent(const ContextSensitiveEvent& event, const InputEvent& request);

// A context-sensitive word resolved against the pending requests: paired with
// the oldest one, which is removed, or the readout value when none is pending.
OutputEvent resolveContextSensitiveEvent(const ContextSensitiveEvent& event, std::deque<InputEvent>& pending);

// Appends to the pending requests one entry per answer that the batch will
// cause, and returns the read-back flag after the batch.
bool assembleRequestToMatchEventsImpl(std::deque<InputEvent>& pending, bool readBack,
                                      const std::vector<InputEvent>& batch);

// The same on a fresh queue, which it returns with the new flag.
std::pair<bool, std::deque<InputEvent>> assembleRequestToMatchEvents(bool readBack,
                                                                     const std::vector<InputEvent>& batch);

}  // namespace tarsk2::event
