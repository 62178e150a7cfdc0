/*
 * Defines one small record per event, gathers them in the InputEvent and OutputEvent variants, and
 * then gives reflection a registered name for each variant and a member list for each record. The
 * decoders build the records with positional braces, so the declaration order of the fields
 * matters as well as the order of the alternatives. Some fields are wider than their place in the
 * chip's word; they can hold such a value, and the encoder refuses it.
 */
#pragma once

// The events between the host and a dvs128 chip: register writes and reads,
// pixel kills and resets, filter-counter writes and reads going in; sensor
// events, filter counters and register values coming out. Each variant's
// alternative index is the variant index of the binary form, so the order
// below is part of the wire.

#include <cstdint>
#include <string>
#include <variant>

#include "ruvex/Meta.h"
#include "ruvex/RecordMethods.h"
#include "ruvex/RegisteredName.h"

namespace dvs128::event {

// The encoder takes index values 0 to 63 and data values 0 to 255; larger ones can be stored here,
// and encoding them raises std::invalid_argument.
struct WriteRegisterValue {
  std::uint8_t index = 0;
  std::uint16_t data = 0;
  std::string toString() const;
  bool operator==(const WriteRegisterValue&) const = default;
};

// Encodes as the bare index in the low six bits, so a read of register 5 gives the same word, 5,
// as writing 5 to register 0.
struct ReadRegisterValue {
  std::uint8_t index = 0;
  std::string toString() const;
  bool operator==(const ReadRegisterValue&) const = default;
};

// y comes before x in this and the other pixel records. Both are bytes, so swapping them would
// still compile, and the decoders' positional braces would silently exchange the axes.
struct KillSensorPixel {
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::string toString() const;
  bool operator==(const KillSensorPixel&) const = default;
};

// Has the same fields as KillSensorPixel; the type alone tells them apart, and in the word bit 14
// does.
struct ResetSensorPixel {
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::string toString() const;
  bool operator==(const ResetSensorPixel&) const = default;
};

struct WriteFilterValue {
  // All 16 bits have a place in the word, so unlike y and x this cannot be out of range.
  std::uint16_t counterData = 0;
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::string toString() const;
  bool operator==(const WriteFilterValue&) const = default;
};

struct ReadFilterValue {
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::string toString() const;
  bool operator==(const ReadFilterValue&) const = default;
};

struct DvsEvent {
  // Decoded from four bits, so 0 to 15 when it comes from a chip word.
  std::uint8_t layer = 0;
  bool p = false;
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::uint32_t timestamp = 0;
  std::string toString() const;
  bool operator==(const DvsEvent&) const = default;
};

// A separate type from FilterValuePrevious, so that the variant's alternative shows which count
// was read; bit 31 of the word decides between them.
struct FilterValueCurrent {
  std::uint16_t counterData = 0;
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::string toString() const;
  bool operator==(const FilterValueCurrent&) const = default;
};

struct FilterValuePrevious {
  std::uint16_t counterData = 0;
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::string toString() const;
  bool operator==(const FilterValuePrevious&) const = default;
};

struct RegisterValue {
  std::uint8_t index = 0;
  // Filled from eight bits by the decoder, so a decoded value is at most 255 despite the type.
  std::uint16_t data = 0;
  std::string toString() const;
  bool operator==(const RegisterValue&) const = default;
};

using InputEvent = std::variant<WriteRegisterValue, ReadRegisterValue, KillSensorPixel, ResetSensorPixel,
                                WriteFilterValue, ReadFilterValue>;
using OutputEvent = std::variant<DvsEvent, FilterValueCurrent, FilterValuePrevious, RegisterValue>;

}  // namespace dvs128::event

// InputEvent is an alias of a std::variant, so this specializes for the variant type itself. A
// second alias with the same alternatives in the same order would be the same type and clash with
// it.
template <>
struct ruvex::RegisterImplementation<dvs128::event::InputEvent> {
  static std::string registerName() { return "dvs128::event::InputEvent"; }
};

template <>
struct ruvex::RegisterImplementation<dvs128::event::OutputEvent> {
  static std::string registerName() { return "dvs128::event::OutputEvent"; }
};

template <>
struct ruvex::MetaHolder<dvs128::event::WriteRegisterValue>
    : ruvex::detail::RecordConstructors<dvs128::event::WriteRegisterValue> {
  using T = dvs128::event::WriteRegisterValue;
  // Lists keys in field order, as the other event records do. toString spells the field names
  // separately, so a rename must be made in both.
  static constexpr auto members = std::make_tuple(member("index", &T::index), member("data", &T::data));
};
RUVEX_RECORD_METHODS(dvs128::event::WriteRegisterValue)

template <>
struct ruvex::MetaHolder<dvs128::event::ReadRegisterValue>
    : ruvex::detail::RecordConstructors<dvs128::event::ReadRegisterValue> {
  using T = dvs128::event::ReadRegisterValue;
  static constexpr auto members = std::make_tuple(member("index", &T::index));
};
RUVEX_RECORD_METHODS(dvs128::event::ReadRegisterValue)

template <>
struct ruvex::MetaHolder<dvs128::event::KillSensorPixel>
    : ruvex::detail::RecordConstructors<dvs128::event::KillSensorPixel> {
  using T = dvs128::event::KillSensorPixel;
  static constexpr auto members = std::make_tuple(member("y", &T::y), member("x", &T::x));
};
RUVEX_RECORD_METHODS(dvs128::event::KillSensorPixel)

template <>
struct ruvex::MetaHolder<dvs128::event::ResetSensorPixel>
    : ruvex::detail::RecordConstructors<dvs128::event::ResetSensorPixel> {
  using T = dvs128::event::ResetSensorPixel;
  static constexpr auto members = std::make_tuple(member("y", &T::y), member("x", &T::x));
};
RUVEX_RECORD_METHODS(dvs128::event::ResetSensorPixel)

template <>
struct ruvex::MetaHolder<dvs128::event::WriteFilterValue>
    : ruvex::detail::RecordConstructors<dvs128::event::WriteFilterValue> {
  using T = dvs128::event::WriteFilterValue;
  static constexpr auto members =
      std::make_tuple(member("counterData", &T::counterData), member("y", &T::y), member("x", &T::x));
};
RUVEX_RECORD_METHODS(dvs128::event::WriteFilterValue)

template <>
struct ruvex::MetaHolder<dvs128::event::ReadFilterValue>
    : ruvex::detail::RecordConstructors<dvs128::event::ReadFilterValue> {
  using T = dvs128::event::ReadFilterValue;
  static constexpr auto members = std::make_tuple(member("y", &T::y), member("x", &T::x));
};
RUVEX_RECORD_METHODS(dvs128::event::ReadFilterValue)

template <>
struct ruvex::MetaHolder<dvs128::event::DvsEvent>
    : ruvex::detail::RecordConstructors<dvs128::event::DvsEvent> {
  using T = dvs128::event::DvsEvent;
  // y and x have the same type, so exchanging their pointers here would compile and mislabel the
  // axes.
  static constexpr auto members =
      std::make_tuple(member("layer", &T::layer), member("p", &T::p), member("y", &T::y), member("x", &T::x),
                      member("timestamp", &T::timestamp));
};
RUVEX_RECORD_METHODS(dvs128::event::DvsEvent)

template <>
struct ruvex::MetaHolder<dvs128::event::FilterValueCurrent>
    : ruvex::detail::RecordConstructors<dvs128::event::FilterValueCurrent> {
  using T = dvs128::event::FilterValueCurrent;
  static constexpr auto members =
      std::make_tuple(member("counterData", &T::counterData), member("y", &T::y), member("x", &T::x));
};
RUVEX_RECORD_METHODS(dvs128::event::FilterValueCurrent)

template <>
struct ruvex::MetaHolder<dvs128::event::FilterValuePrevious>
    : ruvex::detail::RecordConstructors<dvs128::event::FilterValuePrevious> {
  using T = dvs128::event::FilterValuePrevious;
  static constexpr auto members =
      std::make_tuple(member("counterData", &T::counterData), member("y", &T::y), member("x", &T::x));
};
RUVEX_RECORD_METHODS(dvs128::event::FilterValuePrevious)

template <>
struct ruvex::MetaHolder<dvs128::event::RegisterValue>
    : ruvex::detail::RecordConstructors<dvs128::event::RegisterValue> {
  using T = dvs128::event::RegisterValue;
  static constexpr auto members = std::make_tuple(member("index", &T::index), member("data", &T::data));
};
RUVEX_RECORD_METHODS(dvs128::event::RegisterValue)
