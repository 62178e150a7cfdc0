#pragma once

// The tarsk2 chip's input-interface words: 20-bit words (in 64-bit entries)
// that carry everything the host sends to the chip, and their codec.

#include <cstdint>
#include <iterator>
#include <vector>

#include "tarsk2/event/InputEvents.h"

namespace tarsk2::event {

using InputWordPosition = std::vector<std::uint64_t>::const_iterator;
using InputEventInserter = std::back_insert_iterator<std::vector<InputEvent>>;

// The words of a batch, in order. A field value wider than its place in the
// word, or a neuron, weight or bias layer equal to the code of another command
// (12, 14), is refused with std::invalid_argument; nothing is returned then.
std::vector<std::uint64_t> encodeInputInterfaceEvents(const std::vector<InputEvent>& events);

// The words of one event, appended to the sink: the group's opening words
// when writeCommand, the spike's pointer word unless compress, the group's
// closing words when closeRun. Refuses fields wider than their words like the
// batch encoder.
void encodeInputInterfaceEvent(const InputEvent& event, bool writeCommand, bool compress, bool closeRun,
                               std::back_insert_iterator<std::vector<std::uint64_t>>& sink);
// The same, returning the words.
std::vector<std::uint64_t> encodeInputInterfaceEventWords(const InputEvent& event, bool writeCommand,
                                                          bool compress, bool closeRun);
// Whether the current event may leave out its pointer word: a spike that does
// not start a run and repeats the previous spike's layer and feature.
bool isCurrentEventCompressible(const std::vector<InputEvent>::const_iterator& current,
                                const std::vector<InputEvent>::const_iterator& previous, bool startsRun);

// The events of a word stream, in order. A stream that breaks the grammar is
// refused with std::runtime_error at its first offending word.
std::vector<InputEvent> decodeInputInterfaceEvents(const std::vector<std::uint64_t>& words);

// The group parsers of decodeInputInterfaceEvents. Each appends the events of
// one group and leaves the position after its last word. The router and
// sensor-event parsers start at the word after the command word, the
// synchronous parser at the select word, all others at the command word.
void decodeAsyncRouterEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out);
void decodeAsyncDvsEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out);
void decodeAsyncSensorConfigEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out);
void decodeAsyncNeuronWriteEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out);
void decodeAsyncNeuronReadEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out);
void decodeAsyncWeightWriteEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out);
void decodeAsyncWeightReadEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out);
void decodeAsyncBiasWriteEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out);
void decodeAsyncBiasReadEvent(InputWordPosition& position, InputWordPosition end, InputEventInserter out);
void decodeSyncMemoryRegisterInputEvent(InputWordPosition& position, InputWordPosition end,
                                        InputEventInserter out);

}  // namespace tarsk2::event
