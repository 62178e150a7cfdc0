#pragma once

// What a tarsk2b chip reports: spikes of its convolutional layers, sensor
// events before and after the pixel filter, filter counters, monitor words,
// read-backs of neuron states, biases and weights, and the readout block's
// answers. OutputEvent holds any one of them; its alternative index is the
// variant index of the binary form, so the order below is part of the wire.

#include <cstdint>
#include <string>
#include <variant>

#include "ruvex/Meta.h"
#include "ruvex/RecordMethods.h"
#include "ruvex/RegisteredName.h"

namespace tarsk2b::event {

#include "tarsk2b/event/detail/TwinOutputRecords.inc"

struct FilterDvsEvent {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  bool p = false;
  std::string toString() const;
  bool operator==(const FilterDvsEvent&) const = default;
};

struct FilterValueCurrent {
  std::uint16_t counterData = 0;
  std::string toString() const;
  bool operator==(const FilterValueCurrent&) const = default;
};

struct FilterValuePrevious {
  std::uint16_t counterData = 0;
  std::string toString() const;
  bool operator==(const FilterValuePrevious&) const = default;
};

using OutputEvent =
    std::variant<Spike, DvsEvent, InputInterfaceEvent, S2PMonitorEvent, NeuronValue, BiasValue, WeightValue,
                 RegisterValue, MemoryValue, ReadoutValue, ContextSensitiveEvent, FilterDvsEvent,
                 FilterValueCurrent, FilterValuePrevious>;

}  // namespace tarsk2b::event

template <>
struct ruvex::RegisterImplementation<tarsk2b::event::OutputEvent> {
  static std::string registerName() { return "tarsk2b::event::OutputEvent"; }
};

#define TWIN_EVENT_NAMESPACE tarsk2b::event
#include "tarsk2b/event/detail/TwinOutputRecordsMeta.inc"
#undef TWIN_EVENT_NAMESPACE

template <>
struct ruvex::MetaHolder<tarsk2b::event::FilterDvsEvent>
    : ruvex::detail::RecordConstructors<tarsk2b::event::FilterDvsEvent> {
  using T = tarsk2b::event::FilterDvsEvent;
  static constexpr auto members = std::make_tuple(member("x", &T::x), member("y", &T::y), member("p", &T::p));
};
RUVEX_RECORD_METHODS(tarsk2b::event::FilterDvsEvent)

template <>
struct ruvex::MetaHolder<tarsk2b::event::FilterValueCurrent>
    : ruvex::detail::RecordConstructors<tarsk2b::event::FilterValueCurrent> {
  using T = tarsk2b::event::FilterValueCurrent;
  static constexpr auto members = std::make_tuple(member("counterData", &T::counterData));
};
RUVEX_RECORD_METHODS(tarsk2b::event::FilterValueCurrent)

template <>
struct ruvex::MetaHolder<tarsk2b::event::FilterValuePrevious>
    : ruvex::detail::RecordConstructors<tarsk2b::event::FilterValuePrevious> {
  using T = tarsk2b::event::FilterValuePrevious;
  static constexpr auto members = std::make_tuple(member("counterData", &T::counterData));
};
RUVEX_RECORD_METHODS(tarsk2b::event::FilterValuePrevious)
