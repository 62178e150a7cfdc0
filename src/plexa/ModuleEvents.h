/*
 * Defines the records that board modules report, the functions that decode two of them from packed
 * words, and the tables that expose them all to reflection. Cluster and ATIS events are cut out of
 * a single word each. Supply readings are built by the board code and travel as one variant, whose
 * alternative tells voltage, current and power apart. The three reading types have the same
 * fields, so they share two templates for their tables.
 */
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <variant>

#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"

namespace plexa::modules::events {

// As decoded, clusterId is 0 to 31 and x and y are 0 to 1023. The timestamp is the raw upper half
// of the word, with no unit applied.
struct ClusterEvent {
  std::uint8_t clusterId = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint32_t timestamp = 0;
  bool operator==(const ClusterEvent&) const = default;
};

// As decoded, polarity is 0 or 1, x is 0 to 1023 and y is an even number up to 1022.
struct AtisEvent {
  std::uint8_t polarity = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  bool operator==(const AtisEvent&) const = default;
};

// One reading of a board's supply rail; the unit is the one the producing
// board computes.
struct VoltageMeasurement {
  // Tells the rails of one board apart; toString prints it as a number, not as a character.
  std::uint8_t channel = 0;
  double value = 0;
  // "VoltageMeasurement channel 2, value 1.500000"
  std::string toString() const;
  bool operator==(const VoltageMeasurement&) const = default;
};
// Has the same fields as the voltage record but stays a separate type, so that Measurement can
// tell the two apart and they cannot be compared by mistake.
struct CurrentMeasurement {
  std::uint8_t channel = 0;
  double value = 0;
  std::string toString() const;
  bool operator==(const CurrentMeasurement&) const = default;
};
// Reported as a reading of its own; nothing here derives it from voltage and current.
struct PowerMeasurement {
  std::uint8_t channel = 0;
  double value = 0;
  std::string toString() const;
  bool operator==(const PowerMeasurement&) const = default;
};

using Measurement = std::variant<VoltageMeasurement, CurrentMeasurement, PowerMeasurement>;

// Cluster event word: bits 0-9 x, 10-19 y, 27-31 cluster id, 32-63 timestamp.
ClusterEvent decodeClusterEvent(std::uint64_t word);
// ATIS event word: bit 0 polarity, bits 1-10 x, and y = (word >> 10) & 0x3FE, so
// bit 0 of y is always 0 (the sensor's rows come in pairs).
AtisEvent decodeAtisEvent(std::uint32_t word);

namespace detail {

// Needs a Record with members named channel and value; a field added to one reading only would
// call for a separate table.
template <class Record>
struct MeasurementReflection {
  static constexpr auto members =
      std::make_tuple(ruvex::member("channel", &Record::channel), ruvex::member("value", &Record::value));
  static constexpr auto constructors = std::tuple<ruvex::Constructor<>>{};
};

// The names are Python's special methods for equality and text. Taking the address of operator==
// works because each record declares it once, as a member.
template <class Record>
struct MeasurementMethods {
  static constexpr auto memberFuncs = std::make_tuple(ruvex::method("__eq__", &Record::operator==),
                                                      ruvex::method("__str__", &Record::toString));
};

}  // namespace detail
}  // namespace plexa::modules::events

// Comes after the struct because pointers to its members need the complete type. A new field must
// be added here too, or reflection will not list it.
template <>
struct ruvex::MetaHolder<plexa::modules::events::ClusterEvent> {
  using T = plexa::modules::events::ClusterEvent;
  static constexpr auto members = std::make_tuple(member("clusterId", &T::clusterId), member("x", &T::x),
                                                  member("y", &T::y), member("timestamp", &T::timestamp));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};
// Offers equality only, since this record has no toString.
template <>
struct ruvex::MetaFunctionHolder<plexa::modules::events::ClusterEvent> {
  static constexpr auto memberFuncs =
      std::make_tuple(method("__eq__", &plexa::modules::events::ClusterEvent::operator==));
};

// Lists the fields but no methods: unlike the cluster event, this record has no function table
// here.
template <>
struct ruvex::MetaHolder<plexa::modules::events::AtisEvent> {
  using T = plexa::modules::events::AtisEvent;
  static constexpr auto members =
      std::make_tuple(member("polarity", &T::polarity), member("x", &T::x), member("y", &T::y));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

// Each reading type needs both specializations, one for fields and one for methods; the shared
// templates supply the contents.
template <>
struct ruvex::MetaHolder<plexa::modules::events::VoltageMeasurement>
    : plexa::modules::events::detail::MeasurementReflection<plexa::modules::events::VoltageMeasurement> {};
template <>
struct ruvex::MetaFunctionHolder<plexa::modules::events::VoltageMeasurement>
    : plexa::modules::events::detail::MeasurementMethods<plexa::modules::events::VoltageMeasurement> {};
template <>
struct ruvex::MetaHolder<plexa::modules::events::CurrentMeasurement>
    : plexa::modules::events::detail::MeasurementReflection<plexa::modules::events::CurrentMeasurement> {};
template <>
struct ruvex::MetaFunctionHolder<plexa::modules::events::CurrentMeasurement>
    : plexa::modules::events::detail::MeasurementMethods<plexa::modules::events::CurrentMeasurement> {};
template <>
struct ruvex::MetaHolder<plexa::modules::events::PowerMeasurement>
    : plexa::modules::events::detail::MeasurementReflection<plexa::modules::events::PowerMeasurement> {};
template <>
struct ruvex::MetaFunctionHolder<plexa::modules::events::PowerMeasurement>
    : plexa::modules::events::detail::MeasurementMethods<plexa::modules::events::PowerMeasurement> {};

template <>
struct ruvex::RegisterImplementation<plexa::modules::events::Measurement> {
  // Measurement is an alias of a std::variant, not a type with a name of its own, so the name is
  // given as text.
  static std::string registerName() { return "plexa::modules::events::Measurement"; }
};
