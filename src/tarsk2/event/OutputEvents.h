#pragma once

// What a tarsk2 chip reports: spikes of its convolutional layers, sensor
// events, monitor words, read-backs of neuron states, biases and weights, and
// the readout block's answers. The records are those of its twin tarsk2b,
// which adds the pixel filter's. OutputEvent holds any one of them; its
// alternative index is the variant index of the binary form, so the order
// below is part of the wire.

#include <cstdint>
#include <string>
#include <variant>

#include "ruvex/Meta.h"
#include "ruvex/RecordMethods.h"
#include "ruvex/RegisteredName.h"

namespace tarsk2::event {

#include "tarsk2b/event/detail/TwinOutputRecords.inc"

using OutputEvent =
    std::variant<Spike, DvsEvent, InputInterfaceEvent, S2PMonitorEvent, NeuronValue, BiasValue, WeightValue,
                 RegisterValue, MemoryValue, ReadoutValue, ContextSensitiveEvent>;

}  // namespace tarsk2::event

template <>
struct ruvex::RegisterImplementation<tarsk2::event::OutputEvent> {
  static std::string registerName() { return "tarsk2::event::OutputEvent"; }
};

#define TWIN_EVENT_NAMESPACE tarsk2::event
#include "tarsk2b/event/detail/TwinOutputRecordsMeta.inc"
#undef TWIN_EVENT_NAMESPACE
