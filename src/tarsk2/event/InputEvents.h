#pragma once

// What the host sends to a tarsk2 chip: events for its router and its sensor
// input, pixel commands, and write and read requests for neuron states,
// weights, biases, registers and memories; the records of its twin tarsk2b
// without the pixel-filter requests. InputEvent holds any one of them; its
// alternative index is the variant index of the binary form.

#include <cstdint>
#include <string>
#include <variant>

#include "ruvex/Meta.h"
#include "ruvex/RecordMethods.h"
#include "ruvex/RegisteredName.h"
#include "tarsk2/event/OutputEvents.h"

namespace tarsk2::event {

#include "tarsk2b/event/detail/TwinInputRecords.inc"

using InputEvent =
    std::variant<RouterEvent, DvsEvent, KillSensorPixel, ResetSensorPixel, WriteNeuronValue, ReadNeuronValue,
                 WriteWeightValue, ReadWeightValue, WriteBiasValue, ReadBiasValue, WriteRegisterValue,
                 ReadRegisterValue, WriteMemoryValue, ReadMemoryValue>;

}  // namespace tarsk2::event

template <>
struct ruvex::RegisterImplementation<tarsk2::event::InputEvent> {
  static std::string registerName() { return "tarsk2::event::InputEvent"; }
};

#define TWIN_EVENT_NAMESPACE tarsk2::event
#include "tarsk2b/event/detail/TwinInputRecordsMeta.inc"
#undef TWIN_EVENT_NAMESPACE
