#pragma once

// Fields of the chips' words: reading `width` bits at a bit position, and
// placing a value there. A placed value is checked first and refused with the
// one field-fit text of util/FieldFit.h, which the I2C drivers below the kit
// share.

#include <cstdint>
#include <string_view>

#include "util/FieldFit.h"

namespace chipkit {

using util::checkedField;
using util::fits;
using util::lowBits;
using util::refuseField;

// `width` bits of `word` from bit `low` up.
constexpr std::uint64_t bits(std::uint64_t word, unsigned low, unsigned width) {
  return (word >> low) & lowBits(width);
}

constexpr bool bit(std::uint64_t word, unsigned position) { return ((word >> position) & 1) != 0; }

// `value` placed in the `width` bits from bit `low` up; refused unless it fits.
template <class T>
std::uint64_t placeField(T value, unsigned low, unsigned width, std::string_view record,
                         std::string_view field, std::string_view word) {
  return checkedField(value, width, record, field, word) << low;
}

}  // namespace chipkit
