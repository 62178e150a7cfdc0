/*
 * Checks the helpers that take bit fields out of 64-bit words and put them in. Reading is tested
 * on words whose fields are known; writing is tested in the other direction, by joining placed
 * fields with OR and comparing the whole word. Before a value is placed it must fit its width, and
 * one that does not is refused with a std::invalid_argument whose text names record, field, value,
 * width and word. Tables of rows drive the reading and refusal tests, a sweep covers the widths
 * below 64, and width 64 and negative values have tests of their own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

#include "chipkit/BitField.h"

namespace {

using chipkit::bit;
using chipkit::bits;
using chipkit::checkedField;
using chipkit::fits;
using chipkit::placeField;

// A field of a word from the chips' word tables, and what it holds.
struct KnownField {
  // Becomes the last part of the test's name, so it must be unique in its table and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  std::uint64_t word;
  // Position of the field's lowest bit, counted from 0 at the least significant end: sensorY, at 7
  // with width 7, covers bits 7 to 13.
  unsigned low;
  unsigned width;
  std::uint64_t value;
};

class ReadingKnownWords : public ::testing::TestWithParam<KnownField> {};

// For filterCounterData, shifting 0x1C080960488 right by 15 and keeping 16 bits leaves 0x012C,
// which is 300. The rows wholeWord and noBits hold the two extreme widths: 64 returns the word
// unchanged, 0 returns 0 even from a word of all ones.
TEST_P(ReadingKnownWords, GivesTheFieldOfTheTable) {
  const KnownField& f = GetParam();
  EXPECT_EQ(bits(f.word, f.low, f.width), f.value);
}

// The dvs128 sensor-event word 0x1E2400D00721B (layer 13, p true, y 100,
// x 27, timestamp 123456) and filter-value word 0x1C080960488 (previous,
// counterData 300, y 9, x 8, type 7).
INSTANTIATE_TEST_SUITE_P(BitField, ReadingKnownWords,
                         ::testing::Values(KnownField{"sensorX", 0x1E2400D00721B, 0, 7, 27},
                                           KnownField{"sensorY", 0x1E2400D00721B, 7, 7, 100},
                                           KnownField{"sensorP", 0x1E2400D00721B, 14, 1, 1},
                                           KnownField{"sensorLayer", 0x1E2400D00721B, 24, 4, 13},
                                           KnownField{"sensorTimestamp", 0x1E2400D00721B, 32, 32, 123456},
                                           KnownField{"filterX", 0x1C080960488, 0, 7, 8},
                                           KnownField{"filterY", 0x1C080960488, 7, 7, 9},
                                           KnownField{"filterCounterData", 0x1C080960488, 15, 16, 300},
                                           KnownField{"filterPrevious", 0x1C080960488, 31, 1, 1},
                                           KnownField{"filterType", 0x1C080960488, 38, 4, 7},
                                           KnownField{"registerIndex", 0x150093, 16, 6, 21},
                                           KnownField{"registerData", 0x150093, 0, 8, 147},
                                           KnownField{"wholeWord", 0xFEDCBA9876543210, 0, 64,
                                                      0xFEDCBA9876543210},
                                           KnownField{"topBit", 0x8000000000000000, 63, 1, 1},
                                           KnownField{"noBits", 0xFFFFFFFFFFFFFFFF, 5, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BitField, ReadsSingleBitsOfAKnownWord) {
  // Filter-value word 0x1C080960488: bit 31 (previous) set, bit 14 and bit 41
  // clear, bits 38 to 40 set.
  EXPECT_TRUE(bit(0x1C080960488, 31));
  // Bit 14 lies in the gap between y, which ends at bit 13, and counterData, which starts at bit
  // 15. Bit 41 is the top of the four-bit type, whose value 7 leaves it clear.
  EXPECT_FALSE(bit(0x1C080960488, 14));
  EXPECT_FALSE(bit(0x1C080960488, 41));
  EXPECT_TRUE(bit(0x1C080960488, 38));
  EXPECT_TRUE(bit(0x1C080960488, 40));
  EXPECT_FALSE(bit(0x1C080960488, 37));
  EXPECT_TRUE(bit(0x8000000000000000, 63));
  EXPECT_FALSE(bit(0x8000000000000000, 62));
}

// Worked for KillSensorPixel: 2 shifted by 40 is 0x20000000000, 5 shifted by 7 is 0x280, and 3
// stays in place, together 0x20000000283. OR joins them without loss because the fields do not
// overlap.
TEST(BitField, PlacedFieldsMakeTheWordsOfTheTable) {
  // WriteRegisterValue index 21, data 147.
  EXPECT_EQ(placeField(21, 16, 6, "WriteRegisterValue", "index", "its input word") |
                placeField(147, 0, 8, "WriteRegisterValue", "data", "its input word"),
            0x150093U);
  // KillSensorPixel y 5, x 3: head 2 in bits 40-41.
  EXPECT_EQ(placeField(2, 40, 2, "KillSensorPixel", "head", "its input word") |
                placeField(5, 7, 7, "KillSensorPixel", "y", "its input word") |
                placeField(3, 0, 7, "KillSensorPixel", "x", "its input word"),
            0x20000000283U);
  // WriteFilterValue counterData 1000, y 2, x 1: head 3, write flag bit 33.
  EXPECT_EQ(placeField(3, 40, 2, "WriteFilterValue", "head", "its input word") |
                placeField(true, 33, 1, "WriteFilterValue", "write", "its input word") |
                placeField(1000, 15, 16, "WriteFilterValue", "counterData", "its input word") |
                placeField(2, 7, 7, "WriteFilterValue", "y", "its input word") |
                placeField(1, 0, 7, "WriteFilterValue", "x", "its input word"),
            0x30201F40101U);
}

// A value at the top of its field, the value one past it and the refusal.
struct FieldLimit {
  const char* name;
  unsigned width;
  // The largest value of the field, 2^width - 1. It must stay below the 64-bit maximum, since the
  // refusal test adds 1 and the sum would wrap to 0, which fits; width 64 is therefore tested
  // apart from this table.
  std::uint64_t top;
  const char* record;
  const char* field;
  const char* word;
  // The whole expected text, in the form "record field value does not fit in the width bits of
  // word", with top + 1 as the value.
  const char* refusal;
};

class FieldLimits : public ::testing::TestWithParam<FieldLimit> {};

TEST_P(FieldLimits, TheTopValueFits) {
  const FieldLimit& f = GetParam();
  EXPECT_TRUE(fits(f.top, f.width));
  EXPECT_EQ(checkedField(f.top, f.width, f.record, f.field, f.word), f.top);
}

TEST_P(FieldLimits, OnePastTheTopIsRefusedWithTheText) {
  const FieldLimit& f = GetParam();
  EXPECT_FALSE(fits(f.top + 1, f.width));
  // Caught by hand and not with EXPECT_THROW, because the text has to be compared as well.
  try {
    checkedField(f.top + 1, f.width, f.record, f.field, f.word);
    FAIL() << "no refusal";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), f.refusal);
  }
}

INSTANTIATE_TEST_SUITE_P(
    BitField, FieldLimits,
    ::testing::Values(
        FieldLimit{"pixelX", 7, 127, "KillSensorPixel", "x", "its input word",
                   "KillSensorPixel x 128 does not fit in the 7 bits of its input word"},
        FieldLimit{"registerIndex", 6, 63, "WriteRegisterValue", "index", "its input word",
                   "WriteRegisterValue index 64 does not fit in the 6 bits of its input word"},
        FieldLimit{"counterData", 16, 65535, "WriteFilterValue", "counterData", "its input word",
                   "WriteFilterValue counterData 65536 does not fit in the 16 bits of its input word"},
        FieldLimit{"spikeFeature", 10, 1023, "Spike", "feature", "its word",
                   "Spike feature 1024 does not fit in the 10 bits of its word"},
        FieldLimit{"targetChip", 2, 3, "FpgaSpikeEvent", "targetChip", "its stimulus word",
                   "FpgaSpikeEvent targetChip 4 does not fit in the 2 bits of its stimulus word"},
        FieldLimit{"oneBit", 1, 1, "Record", "flag", "register 5",
                   "Record flag 2 does not fit in the 1 bits of register 5"},
        FieldLimit{"address", 21, 2097151, "WriteWeightValue", "address", "its input word",
                   "WriteWeightValue address 2097152 does not fit in the 21 bits of its input word"},
        FieldLimit{"wide", 63, 0x7FFFFFFFFFFFFFFF, "Record", "wide", "its word",
                   "Record wide 9223372036854775808 does not fit in the 63 bits of its word"},
        FieldLimit{"noBits", 0, 0, "Record", "none", "its word",
                   "Record none 1 does not fit in the 0 bits of its word"}),
    [](const auto& info) { return std::string(info.param.name); });

// Shifting a 64-bit value by 64 is undefined in C++, so a full-width mask cannot come from a plain
// (1 << width) - 1. Widths beyond 64 are expected to give the full mask too.
TEST(BitField, EverySixtyFourBitValueFitsASixtyFourBitField) {
  constexpr std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
  EXPECT_TRUE(fits(all, 64));
  EXPECT_EQ(checkedField(all, 64, "Record", "word", "its word"), all);
  EXPECT_EQ(chipkit::lowBits(64), all);
  EXPECT_EQ(chipkit::lowBits(65), all);
  EXPECT_EQ(chipkit::lowBits(63), 0x7FFFFFFFFFFFFFFFU);
  EXPECT_EQ(chipkit::lowBits(0), 0U);
}

// Across every width and position: the top value of a field fits and reads
// back from where it was placed without touching the bits around it, and the
// value one past the top is refused.
TEST(BitField, EveryWidthHoldsExactlyItsValues) {
  // Stops at 63 because the shift in the next line is undefined for 64.
  for (unsigned width = 1; width < 64; ++width) {
    const std::uint64_t top = (std::uint64_t{1} << width) - 1;
    // Steps of 7 keep the sweep short while the field still ends inside the word: width 1 is tried
    // at 0, 7 and on to 63, width 57 at 0 and 7, width 63 at 0 alone.
    for (unsigned low = 0; low + width <= 64; low += 7) {
      const std::uint64_t word = placeField(top, low, width, "Record", "field", "its word");
      EXPECT_EQ(bits(word, low, width), top) << width << " at " << low;
      // Shifting without a mask shows that nothing was set above the field; the next check does
      // the same for the bits below. With width 3 at 7 the word is 0x380, which shifts back to 7.
      EXPECT_EQ(word >> low, top) << width << " at " << low;
      if (low > 0) EXPECT_EQ(bits(word, 0, low), 0U) << width << " at " << low;
    }
    EXPECT_THROW(checkedField(top + 1, width, "Record", "field", "its word"), std::invalid_argument) << width;
  }
}

// A negative value never fits an unsigned field, however wide, and the
// refusal shows it as the negative number it is.
struct NegativeValue {
  const char* name;
  long long value;
  unsigned width;
  const char* refusal;
};

class NegativeValues : public ::testing::TestWithParam<NegativeValue> {};

// T is kept as passed, so one number can be tried in several signed types. An int8_t needs this
// most, since a stream would print it as a character. Without a refusal the returned text matches
// no row, and the comparison fails with a readable message.
template <class T>
std::string refusalOf(T value, unsigned width) {
  try {
    checkedField(value, width, "Spike", "layer", "its input word");
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
  return "no refusal";
}

TEST_P(NegativeValues, AreRefusedShowingTheValue) {
  const NegativeValue& v = GetParam();
  // Converted to unsigned, -1 would become 64 ones and pass as a 64-bit value, so the sign has to
  // count before any conversion.
  EXPECT_FALSE(fits(v.value, v.width));
  EXPECT_EQ(refusalOf(v.value, v.width), v.refusal);
  // The narrower types are tried only where they can hold the value, as a cast would otherwise
  // change it: -1 and -128 go through all three types, the smallest long long only through its
  // own.
  if (v.value >= std::numeric_limits<std::int8_t>::min()) {
    EXPECT_EQ(refusalOf(static_cast<std::int8_t>(v.value), v.width), v.refusal);
  }
  if (v.value >= std::numeric_limits<int>::min()) {
    EXPECT_EQ(refusalOf(static_cast<int>(v.value), v.width), v.refusal);
  }
}

// Each row's bit pattern would fit if the sign were ignored and the value cut to the field: -128
// is 0x80 in eight bits, and the smallest long long has just bit 63 set.
INSTANTIATE_TEST_SUITE_P(
    BitField, NegativeValues,
    ::testing::Values(
        NegativeValue{"minusOneInFour", -1, 4, "Spike layer -1 does not fit in the 4 bits of its input word"},
        NegativeValue{"minusOneInSixtyFour", -1, 64,
                      "Spike layer -1 does not fit in the 64 bits of its input word"},
        NegativeValue{"smallestByte", -128, 8,
                      "Spike layer -128 does not fit in the 8 bits of its input word"},
        NegativeValue{"smallestWord", std::numeric_limits<long long>::min(), 64,
                      "Spike layer -9223372036854775808 does not fit in the 64 bits of its input word"}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit is the same as for unsigned types: 1023 is 2^10 - 1 and fits ten bits, 1024 does not.
// The last check places 5 at bit 7, giving 640 or 0x280, more than the int8_t passed in could
// hold.
TEST(BitField, NonNegativeSignedValuesFitLikeUnsignedOnes) {
  EXPECT_TRUE(fits(std::int8_t{0}, 1));
  EXPECT_TRUE(fits(std::int16_t{1023}, 10));
  EXPECT_FALSE(fits(std::int16_t{1024}, 10));
  EXPECT_EQ(checkedField(std::int16_t{1023}, 10, "Spike", "feature", "its input word"), 1023U);
  EXPECT_EQ(refusalOf(std::int16_t{1024}, 10),
            "Spike layer 1024 does not fit in the 10 bits of its input word");
  EXPECT_EQ(placeField(std::int8_t{5}, 7, 7, "KillSensorPixel", "y", "its input word"), 0x280U);
}

// Shifted to bit 7, 128 would be 16384 and set bit 14, just above the field. The text must show
// 128, the value the caller gave, and as a number although it comes in as a uint8_t.
TEST(BitField, ARefusedPlacementNamesTheFieldNotItsShiftedValue) {
  try {
    placeField(std::uint8_t{128}, 7, 7, "ResetSensorPixel", "y", "its input word");
    FAIL() << "no refusal";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "ResetSensorPixel y 128 does not fit in the 7 bits of its input word");
  }
}

}  // namespace
