#pragma once

// A small event family of a simulated chip for the graph's tests and
// benchmarks: the kinds of record a chip's output stream mixes (spikes with a
// layer and a feature, sensor events with a polarity, read-backs with signed
// fields), reflected as a family reflects its own.

#include <cstdint>
#include <string>
#include <variant>

#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"

namespace simchip::event {

struct Spike {
  std::uint8_t layer = 0;
  std::uint16_t feature = 0;
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::uint32_t timestamp = 0;
  bool operator==(const Spike&) const = default;
};

struct DvsEvent {
  bool p = false;
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::uint32_t timestamp = 0;
  bool operator==(const DvsEvent&) const = default;
};

struct ProbeValue {
  std::int8_t level = 0;
  std::int16_t offset = 0;
  std::uint32_t timestamp = 0;
  bool operator==(const ProbeValue&) const = default;
};

using OutputEvent = std::variant<Spike, DvsEvent, ProbeValue>;

}  // namespace simchip::event

template <>
struct ruvex::RegisterImplementation<simchip::event::OutputEvent> {
  static std::string registerName() { return "simchip::event::OutputEvent"; }
};

template <>
struct ruvex::MetaHolder<simchip::event::Spike> {
  using T = simchip::event::Spike;
  static constexpr auto members =
      std::make_tuple(member("layer", &T::layer), member("feature", &T::feature), member("y", &T::y),
                      member("x", &T::x), member("timestamp", &T::timestamp));
  static constexpr auto constructors =
      std::tuple<Constructor<>,
                 Constructor<std::uint8_t, std::uint16_t, std::uint8_t, std::uint8_t, std::uint32_t>>{};
};

template <>
struct ruvex::MetaHolder<simchip::event::DvsEvent> {
  using T = simchip::event::DvsEvent;
  static constexpr auto members = std::make_tuple(member("p", &T::p), member("y", &T::y), member("x", &T::x),
                                                  member("timestamp", &T::timestamp));
  static constexpr auto constructors =
      std::tuple<Constructor<>, Constructor<bool, std::uint8_t, std::uint8_t, std::uint32_t>>{};
};

template <>
struct ruvex::MetaHolder<simchip::event::ProbeValue> {
  using T = simchip::event::ProbeValue;
  static constexpr auto members = std::make_tuple(member("level", &T::level), member("offset", &T::offset),
                                                  member("timestamp", &T::timestamp));
  static constexpr auto constructors =
      std::tuple<Constructor<>, Constructor<std::int8_t, std::int16_t, std::uint32_t>>{};
};
