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

struct Spike {
  std::uint8_t layer = 0;
  std::uint16_t feature = 0;
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::uint32_t timestamp = 0;
  std::string toString() const;
  bool operator==(const Spike&) const = default;
};

// Also an input record: sent to the chip, its timestamp stays behind.
struct DvsEvent {
  bool p = false;
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::uint32_t timestamp = 0;
  std::string toString() const;
  bool operator==(const DvsEvent&) const = default;
};

struct InputInterfaceEvent {
  std::uint32_t value = 0;
  bool msp = false;
  std::string toString() const;
  bool operator==(const InputInterfaceEvent&) const = default;
};

struct S2PMonitorEvent {
  std::uint32_t value = 0;
  std::string toString() const;
  bool operator==(const S2PMonitorEvent&) const = default;
};

struct NeuronValue {
  std::uint8_t monitor_tag = 0;
  bool kill = false;
  std::int16_t neuron_state = 0;
  std::string toString() const;
  bool operator==(const NeuronValue&) const = default;
};

struct BiasValue {
  std::uint8_t monitor_tag = 0;
  bool kill = false;
  std::int16_t bias = 0;
  std::string toString() const;
  bool operator==(const BiasValue&) const = default;
};

struct WeightValue {
  std::uint8_t monitor_tag = 0;
  bool kill = false;
  std::int8_t weight = 0;
  std::string toString() const;
  bool operator==(const WeightValue&) const = default;
};

struct RegisterValue {
  std::uint8_t layer = 0;
  std::uint8_t type = 0;
  std::uint8_t index = 0;
  std::uint16_t data = 0;
  std::string toString() const;
  bool operator==(const RegisterValue&) const = default;
};

struct MemoryValue {
  std::uint8_t dataSel = 0;
  std::uint8_t id = 0;
  std::uint8_t layer = 0;
  std::uint16_t address = 0;
  std::uint16_t data = 0;
  std::string toString() const;
  bool operator==(const MemoryValue&) const = default;
};

struct ReadoutValue {
  std::uint32_t value = 0;
  std::string toString() const;
  bool operator==(const ReadoutValue&) const = default;
};

// A readout word not yet paired with the read request that it answers.
struct ContextSensitiveEvent {
  std::uint32_t value = 0;
  std::string toString() const;
  bool operator==(const ContextSensitiveEvent&) const = default;
};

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

template <>
struct ruvex::MetaHolder<tarsk2b::event::Spike> : ruvex::detail::RecordConstructors<tarsk2b::event::Spike> {
  using T = tarsk2b::event::Spike;
  static constexpr auto members =
      std::make_tuple(member("layer", &T::layer), member("feature", &T::feature), member("y", &T::y),
                      member("x", &T::x), member("timestamp", &T::timestamp));
};
RUVEX_RECORD_METHODS(tarsk2b::event::Spike)

template <>
struct ruvex::MetaHolder<tarsk2b::event::DvsEvent>
    : ruvex::detail::RecordConstructors<tarsk2b::event::DvsEvent> {
  using T = tarsk2b::event::DvsEvent;
  static constexpr auto members = std::make_tuple(member("p", &T::p), member("y", &T::y), member("x", &T::x),
                                                  member("timestamp", &T::timestamp));
};
RUVEX_RECORD_METHODS(tarsk2b::event::DvsEvent)

template <>
struct ruvex::MetaHolder<tarsk2b::event::InputInterfaceEvent>
    : ruvex::detail::RecordConstructors<tarsk2b::event::InputInterfaceEvent> {
  using T = tarsk2b::event::InputInterfaceEvent;
  static constexpr auto members = std::make_tuple(member("value", &T::value), member("msp", &T::msp));
};
RUVEX_RECORD_METHODS(tarsk2b::event::InputInterfaceEvent)

template <>
struct ruvex::MetaHolder<tarsk2b::event::S2PMonitorEvent>
    : ruvex::detail::RecordConstructors<tarsk2b::event::S2PMonitorEvent> {
  using T = tarsk2b::event::S2PMonitorEvent;
  static constexpr auto members = std::make_tuple(member("value", &T::value));
};
RUVEX_RECORD_METHODS(tarsk2b::event::S2PMonitorEvent)

template <>
struct ruvex::MetaHolder<tarsk2b::event::NeuronValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::NeuronValue> {
  using T = tarsk2b::event::NeuronValue;
  static constexpr auto members =
      std::make_tuple(member("monitor_tag", &T::monitor_tag), member("kill", &T::kill),
                      member("neuron_state", &T::neuron_state));
};
RUVEX_RECORD_METHODS(tarsk2b::event::NeuronValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::BiasValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::BiasValue> {
  using T = tarsk2b::event::BiasValue;
  static constexpr auto members = std::make_tuple(member("monitor_tag", &T::monitor_tag),
                                                  member("kill", &T::kill), member("bias", &T::bias));
};
RUVEX_RECORD_METHODS(tarsk2b::event::BiasValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::WeightValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::WeightValue> {
  using T = tarsk2b::event::WeightValue;
  static constexpr auto members = std::make_tuple(member("monitor_tag", &T::monitor_tag),
                                                  member("kill", &T::kill), member("weight", &T::weight));
};
RUVEX_RECORD_METHODS(tarsk2b::event::WeightValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::RegisterValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::RegisterValue> {
  using T = tarsk2b::event::RegisterValue;
  static constexpr auto members = std::make_tuple(member("layer", &T::layer), member("type", &T::type),
                                                  member("index", &T::index), member("data", &T::data));
};
RUVEX_RECORD_METHODS(tarsk2b::event::RegisterValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::MemoryValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::MemoryValue> {
  using T = tarsk2b::event::MemoryValue;
  static constexpr auto members =
      std::make_tuple(member("dataSel", &T::dataSel), member("id", &T::id), member("layer", &T::layer),
                      member("address", &T::address), member("data", &T::data));
};
RUVEX_RECORD_METHODS(tarsk2b::event::MemoryValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::ReadoutValue>
    : ruvex::detail::RecordConstructors<tarsk2b::event::ReadoutValue> {
  using T = tarsk2b::event::ReadoutValue;
  static constexpr auto members = std::make_tuple(member("value", &T::value));
};
RUVEX_RECORD_METHODS(tarsk2b::event::ReadoutValue)

template <>
struct ruvex::MetaHolder<tarsk2b::event::ContextSensitiveEvent>
    : ruvex::detail::RecordConstructors<tarsk2b::event::ContextSensitiveEvent> {
  using T = tarsk2b::event::ContextSensitiveEvent;
  static constexpr auto members = std::make_tuple(member("value", &T::value));
};
RUVEX_RECORD_METHODS(tarsk2b::event::ContextSensitiveEvent)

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
