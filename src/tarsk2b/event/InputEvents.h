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

struct RouterEvent {
  std::uint8_t layer = 0;
  std::uint16_t feature = 0;
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::string toString() const;
  bool operator==(const RouterEvent&) const = default;
};

struct KillSensorPixel {
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::string toString() const;
  bool operator==(const KillSensorPixel&) const = default;
};

struct ResetSensorPixel {
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::string toString() const;
  bool operator==(const ResetSensorPixel&) const = default;
};

struct WriteNeuronValue {
  std::uint8_t layer = 0;
  std::uint32_t address = 0;
  bool kill = false;
  std::int16_t neuron_state = 0;
  std::string toString() const;
  bool operator==(const WriteNeuronValue&) const = default;
};

struct ReadNeuronValue {
  std::uint8_t layer = 0;
  std::uint32_t address = 0;
  std::uint8_t monitor_tag = 0;
  std::string toString() const;
  bool operator==(const ReadNeuronValue&) const = default;
};

struct WriteWeightValue {
  std::uint8_t layer = 0;
  std::uint32_t address = 0;
  bool kill = false;
  std::int8_t weight = 0;
  std::string toString() const;
  bool operator==(const WriteWeightValue&) const = default;
};

struct ReadWeightValue {
  std::uint8_t layer = 0;
  std::uint32_t address = 0;
  std::uint8_t monitor_tag = 0;
  std::string toString() const;
  bool operator==(const ReadWeightValue&) const = default;
};

struct WriteBiasValue {
  std::uint8_t layer = 0;
  std::uint32_t address = 0;
  bool kill = false;
  std::int16_t bias = 0;
  std::string toString() const;
  bool operator==(const WriteBiasValue&) const = default;
};

struct ReadBiasValue {
  std::uint8_t layer = 0;
  std::uint32_t address = 0;
  std::uint8_t monitor_tag = 0;
  std::string toString() const;
  bool operator==(const ReadBiasValue&) const = default;
};

struct WriteRegisterValue {
  std::uint8_t layer = 0;
  std::uint8_t type = 0;
  std::uint8_t index = 0;
  std::uint16_t data = 0;
  std::string toString() const;
  bool operator==(const WriteRegisterValue&) const = default;
};

struct ReadRegisterValue {
  std::uint8_t layer = 0;
  std::uint8_t type = 0;
  std::uint8_t index = 0;
  std::string toString() const;
  bool operator==(const ReadRegisterValue&) const = default;
};

struct WriteMemoryValue {
  std::uint8_t dataSel = 0;
  std::uint8_t id = 0;
  std::uint8_t layer = 0;
  std::uint8_t type = 0;
  std::uint16_t address = 0;
  std::uint16_t data = 0;
  std::string toString() const;
  bool operator==(const WriteMemoryValue&) const = default;
};

struct ReadMemoryValue {
  std::uint8_t dataSel = 0;
  std::uint8_t id = 0;
  std::uint8_t layer = 0;
  std::uint8_t type = 0;
  std::uint16_t address = 0;
  std::string toString() const;
  bool operator==(const ReadMemoryValue&) const = default;
};

struct WriteFilterValue {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint16_t data = 0;
  std::string toString() const;
  bool operator==(const WriteFilterValue&) const = default;
};

struct ReadFilterValue {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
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

template <>
struct ruvex::MetaHolder<tarsk2b::event::RouterEvent>
    : ruvex::detail::RecordConstructors<tarsk2b::event::RouterEvent> {
  using T = tarsk2b::event::RouterEvent;
  static constexpr auto members = std::make_tuple(member("layer", &T::layer), member("feature", &T::feature),
                                                  member("y", &T::y), member("x", &T::x));
};
RUVEX_RECORD_METHODS(tarsk2b::event::RouterEvent)

template <>
struct ruvex::MetaHolder<tarsk2b::event::KillSensorPixel>
    : ruvex::detail::RecordConstructors<tarsk2b::event::KillSensorPixel> {
  using T = tarsk2b::event::KillSensorPixel;
  static constexpr auto members = std::make_tuple(member("y", &T::y), member("x", &T::x));
};
RUVEX_RECORD_METHODS(tarsk2b::event::KillSensorPixel)

template <>
struct ruvex::MetaHolder<tarsk2b::event::ResetSensorPixel>
    : ruvex::detail::RecordConstructors<tarsk2b::event::ResetSensorPixel> {
  using T = tarsk2b::event::ResetSensorPixel;
  static constexpr auto members = std::make_tuple(member("y", &T::y), member("x", &T::x));
};
RUVEX_RECORD_METHODS(tarsk2b::event::ResetSensorPixel)

template <>
struct ruvex::MetaHolder<tarsk2b::event::WriteNeuronValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::WriteNeuronValue> {
  using T = tarsk2b::event::WriteNeuronValue;
  static constexpr auto members =
      std::make_tuple(member("layer", &T::layer), member("address", &T::address), member("kill", &T::kill),
                      member("neuron_state", &T::neuron_state));
};
RUVEX_RECORD_METHODS(tarsk2b::event::WriteNeuronValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::ReadNeuronValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::ReadNeuronValue> {
  using T = tarsk2b::event::ReadNeuronValue;
  static constexpr auto members = std::make_tuple(member("layer", &T::layer), member("address", &T::address),
                                                  member("monitor_tag", &T::monitor_tag));
};
RUVEX_RECORD_METHODS(tarsk2b::event::ReadNeuronValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::WriteWeightValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::WriteWeightValue> {
  using T = tarsk2b::event::WriteWeightValue;
  static constexpr auto members = std::make_tuple(member("layer", &T::layer), member("address", &T::address),
                                                  member("kill", &T::kill), member("weight", &T::weight));
};
RUVEX_RECORD_METHODS(tarsk2b::event::WriteWeightValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::ReadWeightValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::ReadWeightValue> {
  using T = tarsk2b::event::ReadWeightValue;
  static constexpr auto members = std::make_tuple(member("layer", &T::layer), member("address", &T::address),
                                                  member("monitor_tag", &T::monitor_tag));
};
RUVEX_RECORD_METHODS(tarsk2b::event::ReadWeightValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::WriteBiasValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::WriteBiasValue> {
  using T = tarsk2b::event::WriteBiasValue;
  static constexpr auto members = std::make_tuple(member("layer", &T::layer), member("address", &T::address),
                                                  member("kill", &T::kill), member("bias", &T::bias));
};
RUVEX_RECORD_METHODS(tarsk2b::event::WriteBiasValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::ReadBiasValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::ReadBiasValue> {
  using T = tarsk2b::event::ReadBiasValue;
  static constexpr auto members = std::make_tuple(member("layer", &T::layer), member("address", &T::address),
                                                  member("monitor_tag", &T::monitor_tag));
};
RUVEX_RECORD_METHODS(tarsk2b::event::ReadBiasValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::WriteRegisterValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::WriteRegisterValue> {
  using T = tarsk2b::event::WriteRegisterValue;
  static constexpr auto members = std::make_tuple(member("layer", &T::layer), member("type", &T::type),
                                                  member("index", &T::index), member("data", &T::data));
};
RUVEX_RECORD_METHODS(tarsk2b::event::WriteRegisterValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::ReadRegisterValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::ReadRegisterValue> {
  using T = tarsk2b::event::ReadRegisterValue;
  static constexpr auto members =
      std::make_tuple(member("layer", &T::layer), member("type", &T::type), member("index", &T::index));
};
RUVEX_RECORD_METHODS(tarsk2b::event::ReadRegisterValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::WriteMemoryValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::WriteMemoryValue> {
  using T = tarsk2b::event::WriteMemoryValue;
  static constexpr auto members =
      std::make_tuple(member("dataSel", &T::dataSel), member("id", &T::id), member("layer", &T::layer),
                      member("type", &T::type), member("address", &T::address), member("data", &T::data));
};
RUVEX_RECORD_METHODS(tarsk2b::event::WriteMemoryValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::ReadMemoryValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::ReadMemoryValue> {
  using T = tarsk2b::event::ReadMemoryValue;
  static constexpr auto members =
      std::make_tuple(member("dataSel", &T::dataSel), member("id", &T::id), member("layer", &T::layer),
                      member("type", &T::type), member("address", &T::address));
};
RUVEX_RECORD_METHODS(tarsk2b::event::ReadMemoryValue)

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
