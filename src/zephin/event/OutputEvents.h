#pragma once

// What a zephin chip returns: spikes of its readout neurons, readout records,
// register and memory values, neuron states and its version. OutputEvent holds
// any one of them; its alternative index is the variant index of the binary
// form, so the order below is part of the wire.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "zephin/event/InputEvents.h"

namespace zephin::event {

// The values of the readout neurons at one time step.
struct Readout {
  std::vector<std::int16_t> neuron_values;
  std::uint32_t timestamp = 0;
  bool operator==(const Readout&) const = default;
};

struct RegisterValue {
  std::uint8_t address = 0;
  std::uint32_t data = 0;
  bool operator==(const RegisterValue&) const = default;
};

struct MemoryValue {
  std::uint32_t address = 0;
  std::int32_t data = 0;
  bool operator==(const MemoryValue&) const = default;
};

struct MembranePotential {
  std::uint16_t neuronId = 0;
  std::int16_t value = 0;
  bool operator==(const MembranePotential&) const = default;
};

struct SynapticCurrent {
  std::uint16_t neuronId = 0;
  std::int16_t value = 0;
  bool operator==(const SynapticCurrent&) const = default;
};

struct ReservoirSynapticCurrent2 {
  std::uint16_t neuronId = 0;
  std::int16_t value = 0;
  bool operator==(const ReservoirSynapticCurrent2&) const = default;
};

struct ReservoirSpike {
  std::uint16_t neuronId = 0;
  std::uint8_t count = 0;
  bool operator==(const ReservoirSpike&) const = default;
};

struct Version {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  bool operator==(const Version&) const = default;
};

using OutputEvent = std::variant<Spike, Readout, RegisterValue, MemoryValue, MembranePotential,
                                 SynapticCurrent, ReservoirSynapticCurrent2, ReservoirSpike, Version>;

}  // namespace zephin::event

template <>
struct ruvex::RegisterImplementation<zephin::event::OutputEvent> {
  static std::string registerName() { return "zephin::event::OutputEvent"; }
};

// Readout records come only from the chip: Python cannot construct one.
template <>
struct ruvex::MetaHolder<zephin::event::Readout> {
  using T = zephin::event::Readout;
  static constexpr auto members =
      std::make_tuple(member("neuron_values", &T::neuron_values), member("timestamp", &T::timestamp));
  static constexpr auto constructors = std::tuple<>{};
  using bases = BaseClasses<>;
};
RUVEX_RECORD_EQUALITY(zephin::event::Readout)

ZEPHIN_EVENT_RECORD(RegisterValue, member("address", &T::address), member("data", &T::data))
ZEPHIN_EVENT_RECORD(MemoryValue, member("address", &T::address), member("data", &T::data))
ZEPHIN_EVENT_RECORD(MembranePotential, member("neuronId", &T::neuronId), member("value", &T::value))
ZEPHIN_EVENT_RECORD(SynapticCurrent, member("neuronId", &T::neuronId), member("value", &T::value))
ZEPHIN_EVENT_RECORD(ReservoirSynapticCurrent2, member("neuronId", &T::neuronId), member("value", &T::value))
ZEPHIN_EVENT_RECORD(ReservoirSpike, member("neuronId", &T::neuronId), member("count", &T::count))
ZEPHIN_EVENT_RECORD(Version, member("major", &T::major), member("minor", &T::minor))
