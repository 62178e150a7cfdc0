#pragma once

// What a helvo1 board reports: spikes of its neurons and the wraps of its
// timestamp counter. Helvo1Event holds one of them; its alternative index is
// the variant index of the binary form.

#include <cstdint>
#include <variant>

#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"

namespace helvo1 {

struct Spike {
  std::uint8_t chipId = 0;
  std::uint8_t coreId = 0;
  std::uint16_t neuronId = 0;
  std::uint32_t timestamp = 0;
  bool operator==(const Spike&) const = default;
};

struct TimestampWrapEvent {
  std::uint32_t timestamp = 0;
  bool operator==(const TimestampWrapEvent&) const = default;
};

using Helvo1Event = std::variant<Spike, TimestampWrapEvent>;

}  // namespace helvo1

// The reflection lists the spike's fields the other way round from the
// structure: timestamp first. The wire and JSON follow the reflection.
template <>
struct ruvex::MetaHolder<helvo1::Spike> {
  using T = helvo1::Spike;
  static constexpr auto members =
      std::make_tuple(member("timestamp", &T::timestamp), member("neuronId", &T::neuronId),
                      member("coreId", &T::coreId), member("chipId", &T::chipId));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<helvo1::TimestampWrapEvent> {
  using T = helvo1::TimestampWrapEvent;
  static constexpr auto members = std::make_tuple(member("timestamp", &T::timestamp));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::RegisterImplementation<helvo1::Helvo1Event> {
  static std::string registerName() { return "helvo1::Helvo1Event"; }
};
