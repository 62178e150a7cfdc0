/*
 * Gives each request to the chip its own plain value type and joins them in a variant, so that one
 * list can carry a mixed, ordered sequence. The configuration translator fills such a list with
 * register and memory writes, and Spike also serves as an alternative of OutputEvent. The
 * specialisations after the namespace attach a registered name to the variant and a field list to
 * each struct. OutputEvents.h uses the same macro for its own records, so ZEPHIN_EVENT_RECORD has
 * to stay defined past the end of this header.
 */
#pragma once

// What the host sends to a zephin chip: input spikes, register and memory
// accesses, neuron-state and version requests, and two triggers. InputEvent
// holds any one of them; its alternative index is the variant index of the
// binary form, so the order below is part of the wire.

#include <cstdint>
#include <string>
#include <variant>

#include "ruvex/Meta.h"
#include "ruvex/RecordMethods.h"
#include "ruvex/RegisteredName.h"

namespace zephin::event {

// An input spike to the chip, or a spike of a readout neuron from it.
struct Spike {
  // Eight bits limit a spike to neurons 0 to 255, unlike the 16-bit ids of the state requests
  // below.
  std::uint8_t neuronId = 0;
  std::uint32_t timestamp = 0;
  bool operator==(const Spike&) const = default;
};

struct WriteRegisterValue {
  std::uint8_t address = 0;
  std::uint32_t data = 0;
  bool operator==(const WriteRegisterValue&) const = default;
};

struct ReadRegisterValue {
  std::uint8_t address = 0;
  bool operator==(const ReadRegisterValue&) const = default;
};

// Addresses need 32 bits because the memory map runs up to 147295. The data is signed so that a
// weight or threshold such as -5 travels as it is.
struct WriteMemoryValue {
  std::uint32_t address = 0;
  std::int32_t data = 0;
  bool operator==(const WriteMemoryValue&) const = default;
};

struct ReadMemoryValue {
  std::uint32_t address = 0;
  bool operator==(const ReadMemoryValue&) const = default;
};

// The id needs 16 bits: the membrane potential memory alone has 1008 entries.
struct ReadMembranePotential {
  std::uint16_t neuronId = 0;
  bool operator==(const ReadMembranePotential&) const = default;
};

struct ReadSynapticCurrent {
  std::uint16_t neuronId = 0;
  bool operator==(const ReadSynapticCurrent&) const = default;
};

struct ReadReservoirSynapticCurrent2 {
  std::uint16_t neuronId = 0;
  bool operator==(const ReadReservoirSynapticCurrent2&) const = default;
};

struct ReadReservoirSpike {
  std::uint16_t neuronId = 0;
  bool operator==(const ReadReservoirSpike&) const = default;
};

// With no fields, two of these always compare equal; the type alone carries the request.
struct ReadVersion {
  bool operator==(const ReadVersion&) const = default;
};

struct TriggerProcessing {
  bool operator==(const TriggerProcessing&) const = default;
};

struct TriggerReadout {
  bool operator==(const TriggerReadout&) const = default;
};

using InputEvent =
    std::variant<Spike, WriteRegisterValue, ReadRegisterValue, WriteMemoryValue, ReadMemoryValue,
                 ReadMembranePotential, ReadSynapticCurrent, ReadReservoirSynapticCurrent2,
                 ReadReservoirSpike, ReadVersion, TriggerProcessing, TriggerReadout>;

}  // namespace zephin::event

template <>
struct ruvex::RegisterImplementation<zephin::event::InputEvent> {
  static std::string registerName() { return "zephin::event::InputEvent"; }
};

// Use it at global scope, after the struct is complete. The alias T lets the arguments name fields
// as &T::field, and a record without fields passes none, which leaves an empty tuple.
#define ZEPHIN_EVENT_RECORD(R, ...)                                                                  \
  template <>                                                                                        \
  struct ruvex::MetaHolder<zephin::event::R> : ruvex::detail::RecordConstructors<zephin::event::R> { \
    using T = zephin::event::R;                                                                      \
    static constexpr auto members = std::make_tuple(__VA_ARGS__);                                    \
  };                                                                                                 \
  RUVEX_RECORD_EQUALITY(zephin::event::R)

// A field added to a struct joins its defaulted comparison by itself, but it must be added to the
// list here by hand.
ZEPHIN_EVENT_RECORD(Spike, member("neuronId", &T::neuronId), member("timestamp", &T::timestamp))
ZEPHIN_EVENT_RECORD(WriteRegisterValue, member("address", &T::address), member("data", &T::data))
ZEPHIN_EVENT_RECORD(ReadRegisterValue, member("address", &T::address))
ZEPHIN_EVENT_RECORD(WriteMemoryValue, member("address", &T::address), member("data", &T::data))
ZEPHIN_EVENT_RECORD(ReadMemoryValue, member("address", &T::address))
ZEPHIN_EVENT_RECORD(ReadMembranePotential, member("neuronId", &T::neuronId))
ZEPHIN_EVENT_RECORD(ReadSynapticCurrent, member("neuronId", &T::neuronId))
ZEPHIN_EVENT_RECORD(ReadReservoirSynapticCurrent2, member("neuronId", &T::neuronId))
ZEPHIN_EVENT_RECORD(ReadReservoirSpike, member("neuronId", &T::neuronId))
ZEPHIN_EVENT_RECORD(ReadVersion)
ZEPHIN_EVENT_RECORD(TriggerProcessing)
ZEPHIN_EVENT_RECORD(TriggerReadout)
