#pragma once

// What the host sends to a tarsk2b chip: events for its router and its sensor
// input, pixel commands, and write and read requests for neuron states,
// weights, biases, registers, memories and the pixel-filter memory.
// InputEvent holds any one of them; its alternative index is the variant index
// of the binary form, so the order below is part of the wire.

#include <cstdint>
#include <string>
#include <variant>

#include "ruvex/Meta.h"
#include "ruvex/RecordMethods.h"
#include "ruvex/RegisteredName.h"
#include "tarsk2b/event/OutputEvents.h"

namespace tarsk2b::event {

#include "tarsk2b/event/detail/TwinInputRecords.inc"

struct WriteFilterValue {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint16_t data = 0;
  static constexpr bool isFilterRequest = true;
  static constexpr bool isFilterWrite = true;
  std::string toString() const;
  bool operator==(const WriteFilterValue&) const = default;
};

struct ReadFilterValue {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  static constexpr bool isFilterRequest = true;
  static constexpr bool isFilterWrite = false;
  std::string toString() const;
  bool operator==(const ReadFilterValue&) const = default;
};

using InputEvent =
    std::variant<RouterEvent, DvsEvent, KillSensorPixel, ResetSensorPixel, WriteNeuronValue, ReadNeuronValue,
                 WriteWeightValue, ReadWeightValue, WriteBiasValue, ReadBiasValue, WriteRegisterValue,
                 ReadRegisterValue, WriteMemoryValue, ReadMemoryValue, WriteFilterValue, ReadFilterValue>;

}  // namespace tarsk2b::event

template <>
struct ruvex::RegisterImplementation<tarsk2b::event::InputEvent> {
  static std::string registerName() { return "tarsk2b::event::InputEvent"; }
};

#define TWIN_EVENT_NAMESPACE tarsk2b::event
#include "tarsk2b/event/detail/TwinInputRecordsMeta.inc"
#undef TWIN_EVENT_NAMESPACE

template <>
struct ruvex::MetaHolder<tarsk2b::event::WriteFilterValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::WriteFilterValue> {
  using T = tarsk2b::event::WriteFilterValue;
  static constexpr auto members =
      std::make_tuple(member("x", &T::x), member("y", &T::y), member("data", &T::data));
};
RUVEX_RECORD_METHODS(tarsk2b::event::WriteFilterValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::ReadFilterValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::ReadFilterValue> {
  using T = tarsk2b::event::ReadFilterValue;
  static constexpr auto members = std::make_tuple(member("x", &T::x), member("y", &T::y));
};
RUVEX_RECORD_METHODS(tarsk2b::event::ReadFilterValue)
