// The dvs128 chip's words: encodings and decodings from the word tables and
// their worked examples, the refusals of over-wide fields and of words that
// are no input, the text forms.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>

#include "dvs128/event/EventWords.h"

namespace {

using namespace dvs128::event;

// Checks the conversion between event records and 64-bit chip words in both directions, against
// words written out in hexadecimal. Input events are encoded, with each field checked against its
// width, and pixel and filter words are decoded again; output words go through one of three
// decoders named in the test row. Unused bits are ignored on decoding, while a wrong head or type
// field throws. The remaining tests fix the text form of the records and their equality, which the
// other comparisons here depend on.
struct EncodeCase {
  const char* name;
  InputEvent event;
  std::uint64_t word;
};

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

// The comparison takes in all 64 bits, so a stray bit outside the fields fails too.
TEST_P(EncodeTest, GivesTheInputInterfaceWord) {
  EXPECT_EQ(encodeInputInterfaceEvent(GetParam().event), GetParam().word);
}

// A register write is the index shifted by 16 plus the data: 21 is 0x15, giving 0x150093. Pixel
// words put 2 at bit 40, y at bit 7 and x at bit 0, so y 5 and x 3 give 0x283; a reset adds bit
// 14. Filter words put 3 at bit 40, and a write adds bit 33 and the counter at bit 15: 1000
// shifted by 15 is 0x1F40000.
INSTANTIATE_TEST_SUITE_P(
    Words, EncodeTest,
    testing::Values(EncodeCase{"WriteRegister", WriteRegisterValue{21, 147}, 0x150093},
                    EncodeCase{"ReadRegister", ReadRegisterValue{33}, 0x21},
                    EncodeCase{"KillPixel", KillSensorPixel{5, 3}, 0x20000000283},
                    EncodeCase{"ResetPixel", ResetSensorPixel{5, 3}, 0x20000004283},
                    EncodeCase{"WriteFilter", WriteFilterValue{1000, 2, 1}, 0x30201F40101},
                    EncodeCase{"ReadFilter", ReadFilterValue{2, 1}, 0x30000000101},
                    EncodeCase{"WriteFilterWidest", WriteFilterValue{0xFFFF, 127, 127}, 0x3027FFFBFFF}),
    [](const testing::TestParamInfo<EncodeCase>& info) { return std::string(info.param.name); });

// Each field at its widest is encoded; one more would reach a neighbouring
// field on the chip and is refused.
struct FieldLimitCase {
  const char* name;
  // The field under test is at its maximum and the others are zero, so the word shows the exact
  // bits that field occupies.
  InputEvent widest;
  std::uint64_t word;
  // A value that its member can hold but the word cannot. The rows use the maximum plus one,
  // except ReadFilterX, which uses 255.
  InputEvent over;
  const char* refusal;
};

class WordFieldLimitTest : public testing::TestWithParam<FieldLimitCase> {};

// The refusal has to be an exception, not a masked value: y 128 shifted by 7 would land on bit 14,
// which turns a pixel kill into a reset.
TEST_P(WordFieldLimitTest, WidestIsEncodedOneMoreIsRefused) {
  EXPECT_EQ(encodeInputInterfaceEvent(GetParam().widest), GetParam().word);
  try {
    encodeInputInterfaceEvent(GetParam().over);
    // Reached when the encoder let the value through; the word it returned is of no interest.
    FAIL() << "encoded";
  } catch (const std::invalid_argument& error) {
    // The text names the record, the field, the value and the width, and is compared in full.
    EXPECT_STREQ(error.what(), GetParam().refusal);
  }
}

// Widths are 6 bits for a register index, 8 for register data and 7 for a coordinate. For example
// 63 shifted by 16 is 0x3F0000, and 127 shifted by 7 is 0x3F80.
INSTANTIATE_TEST_SUITE_P(
    Fields, WordFieldLimitTest,
    testing::Values(
        FieldLimitCase{"WriteRegisterIndex", WriteRegisterValue{63, 0}, 0x3F0000, WriteRegisterValue{64, 0},
                       "WriteRegisterValue index 64 does not fit in the 6 bits of its input word"},
        FieldLimitCase{"WriteRegisterData", WriteRegisterValue{0, 255}, 0xFF, WriteRegisterValue{0, 256},
                       "WriteRegisterValue data 256 does not fit in the 8 bits of its input word"},
        FieldLimitCase{"ReadRegisterIndex", ReadRegisterValue{63}, 0x3F, ReadRegisterValue{64},
                       "ReadRegisterValue index 64 does not fit in the 6 bits of its input word"},
        FieldLimitCase{"KillPixelY", KillSensorPixel{127, 0}, 0x20000003F80, KillSensorPixel{128, 0},
                       "KillSensorPixel y 128 does not fit in the 7 bits of its input word"},
        FieldLimitCase{"KillPixelX", KillSensorPixel{0, 127}, 0x2000000007F, KillSensorPixel{0, 128},
                       "KillSensorPixel x 128 does not fit in the 7 bits of its input word"},
        FieldLimitCase{"ResetPixelY", ResetSensorPixel{127, 0}, 0x20000007F80, ResetSensorPixel{128, 0},
                       "ResetSensorPixel y 128 does not fit in the 7 bits of its input word"},
        FieldLimitCase{"ResetPixelX", ResetSensorPixel{0, 127}, 0x2000000407F, ResetSensorPixel{0, 128},
                       "ResetSensorPixel x 128 does not fit in the 7 bits of its input word"},
        FieldLimitCase{"WriteFilterY", WriteFilterValue{0, 127, 0}, 0x30200003F80,
                       WriteFilterValue{0, 128, 0},
                       "WriteFilterValue y 128 does not fit in the 7 bits of its input word"},
        FieldLimitCase{"WriteFilterX", WriteFilterValue{0, 0, 127}, 0x3020000007F,
                       WriteFilterValue{0, 0, 128},
                       "WriteFilterValue x 128 does not fit in the 7 bits of its input word"},
        FieldLimitCase{"ReadFilterY", ReadFilterValue{127, 0}, 0x30000003F80, ReadFilterValue{128, 0},
                       "ReadFilterValue y 128 does not fit in the 7 bits of its input word"},
        FieldLimitCase{"ReadFilterX", ReadFilterValue{0, 127}, 0x3000000007F, ReadFilterValue{0, 255},
                       "ReadFilterValue x 255 does not fit in the 7 bits of its input word"}),
    [](const testing::TestParamInfo<FieldLimitCase>& info) { return std::string(info.param.name); });

// These are the pixel and filter words of the encoding table read backwards, so the two directions
// have to be changed together.
TEST(EventWords, InputWordsDecodeToTheirEvents) {
  EXPECT_EQ(decodeInputEvent(0x20000000283), InputEvent(KillSensorPixel{5, 3}));
  EXPECT_EQ(decodeInputEvent(0x20000004283), InputEvent(ResetSensorPixel{5, 3}));
  EXPECT_EQ(decodeInputEvent(0x30201F40101), InputEvent(WriteFilterValue{1000, 2, 1}));
  EXPECT_EQ(decodeInputEvent(0x30000000101), InputEvent(ReadFilterValue{2, 1}));
  EXPECT_EQ(decodeInputEvent(0x3027FFFBFFF), InputEvent(WriteFilterValue{0xFFFF, 127, 127}));
  // Bits outside the fields are ignored, the flags' neighbours too.
  EXPECT_EQ(decodeInputEvent(0xFFFFFE0000000283), InputEvent(KillSensorPixel{5, 3}));
  // Bit 15 is set here, next to the reset flag at bit 14, and the word must still decode as a
  // kill.
  EXPECT_EQ(decodeInputEvent(0x20000008283), InputEvent(KillSensorPixel{5, 3}));
  // Bits 34 to 39 are set while the write flag at bit 33 is clear, so this stays a read.
  EXPECT_EQ(decodeInputEvent(0x3FC00000101), InputEvent(ReadFilterValue{2, 1}));
}

// Register words have 0 in the head bits 40 and 41, and the third word has 1; the decoder takes
// just 2 and 3. By the encoding, 0x21 is the read of register 33 and equally a write of 33 to
// register 0, so the word by itself could not tell them apart.
TEST(EventWords, RegisterWordsDoNotDecodeAsInput) {
  for (const std::uint64_t word :
       {std::uint64_t{0x150093}, std::uint64_t{0x21}, std::uint64_t{0x10000000000}}) {
    try {
      decodeInputEvent(word);
      ADD_FAILURE() << std::hex << word;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "unknown input event head");
    }
  }
}

struct OutputCase {
  const char* name;
  std::uint64_t word;
  // The row chooses the decoder, because a sensor or register word carries no head that would
  // identify it.
  OutputEvent (*decode)(std::uint64_t);
  // Held as the variant, so the comparison also checks which alternative the decoder produced.
  OutputEvent event;
};

class OutputDecodeTest : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputDecodeTest, GivesTheOutputEvent) {
  EXPECT_EQ(GetParam().decode(GetParam().word), GetParam().event);
}

// A sensor word has the timestamp in its upper 32 bits, the layer at bit 24, p at bit 14, y at bit
// 7 and x at bit 0: 0x721B is p 1, y 100, x 27. A filter word needs 7 in bits 38 to 41, has the
// counter at bit 15 and tells previous from current by bit 31. The rows for ignored bits set the
// gaps between these fields and expect zeros.
INSTANTIATE_TEST_SUITE_P(
    Words, OutputDecodeTest,
    testing::Values(
        OutputCase{"Sensor", 0x1E2400D00721B, decodeDvsEvent, DvsEvent{13, true, 100, 27, 123456}},
        // The same event turned off: bit 14 clear beside y's set top bit.
        OutputCase{"SensorOff", 0x1E2400D00321B, decodeDvsEvent, DvsEvent{13, false, 100, 27, 123456}},
        OutputCase{"SensorZero", 0, decodeDvsEvent, DvsEvent{}},
        OutputCase{"SensorAllOnes", 0xFFFFFFFFFFFFFFFF, decodeDvsEvent,
                   DvsEvent{15, true, 127, 127, 4294967295u}},
        OutputCase{"SensorIgnoredBits", 0xF0FF8000, decodeDvsEvent, DvsEvent{0, false, 0, 0, 0}},
        OutputCase{"FilterPrevious", 0x1C080960488, decodeFilterValueEvent, FilterValuePrevious{300, 9, 8}},
        OutputCase{"FilterCurrent", 0x1C000960488, decodeFilterValueEvent, FilterValueCurrent{300, 9, 8}},
        OutputCase{"FilterIgnoredBits", 0x1FF00004000, decodeFilterValueEvent, FilterValueCurrent{0, 0, 0}},
        OutputCase{"FilterWidest", 0x1C07FFFBFFF, decodeFilterValueEvent,
                   FilterValueCurrent{0xFFFF, 127, 127}},
        OutputCase{"FilterBitAboveType", 0x5C000960488, decodeFilterValueEvent,
                   FilterValueCurrent{300, 9, 8}},
        OutputCase{"Register", 0x150093, decodeRegisterValueEvent, RegisterValue{21, 147}},
        OutputCase{"RegisterWidest", 0x3F00FF, decodeRegisterValueEvent, RegisterValue{63, 255}},
        OutputCase{"RegisterIgnoredBits", 0xFFC0FF00, decodeRegisterValueEvent, RegisterValue{0, 0}}),
    [](const testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// The type is compared as a whole four-bit number: 15 contains the bits of the required 7 and is
// still refused, and so is the type 0 of an empty word.
TEST(EventWords, FilterValueNeedsItsTypeField) {
  // Type fields 15, 3 and 6.
  for (const std::uint64_t word : {std::uint64_t{0x3C000000000}, std::uint64_t{0xC000000000},
                                   std::uint64_t{0x18000000000}, std::uint64_t{0}}) {
    try {
      decodeFilterValueEvent(word);
      ADD_FAILURE() << std::hex << word;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "event is not filter value");
    }
  }
}

struct TextCase {
  const char* name;
  // Filled in by calling toString while the table is built, so records of different types can
  // share one test.
  std::string text;
  std::string expected;
};

class TextTest : public testing::TestWithParam<TextCase> {};

TEST_P(TextTest, NamesEveryFieldInDecimal) { EXPECT_EQ(GetParam().text, GetParam().expected); }

// The text form applies no chip limits: data 300 and x 200 are printed although their words could
// not carry them. One-byte fields appear as numbers, not characters, p as 1 or 0, and the largest
// timestamp as 4294967295, not as -1.
INSTANTIATE_TEST_SUITE_P(
    Records, TextTest,
    testing::Values(
        TextCase{"WriteRegister", WriteRegisterValue{21, 300}.toString(),
                 "WriteRegisterValue event index 21, data 300"},
        TextCase{"ReadRegister", ReadRegisterValue{33}.toString(), "ReadRegisterValue event index 33"},
        TextCase{"Kill", KillSensorPixel{5, 3}.toString(), "KillSensorPixel event y 5, x 3"},
        TextCase{"Reset", ResetSensorPixel{6, 200}.toString(), "ResetSensorPixel event y 6, x 200"},
        TextCase{"WriteFilter", WriteFilterValue{1000, 2, 1}.toString(),
                 "WriteFilterValue event counterData 1000, y 2, x 1"},
        TextCase{"ReadFilter", ReadFilterValue{2, 1}.toString(), "ReadFilterValue event y 2, x 1"},
        TextCase{"Dvs", DvsEvent{0, true, 5, 7, 42}.toString(),
                 "DvsEvent event layer 0, p 1, y 5, x 7, timestamp 42"},
        TextCase{"DvsDefault", DvsEvent{}.toString(), "DvsEvent event layer 0, p 0, y 0, x 0, timestamp 0"},
        TextCase{"DvsTimestampUnsigned", DvsEvent{15, false, 1, 2, 4294967295u}.toString(),
                 "DvsEvent event layer 15, p 0, y 1, x 2, timestamp 4294967295"},
        TextCase{"FilterCurrent", FilterValueCurrent{7, 8, 9}.toString(),
                 "FilterValueCurrent event counterData 7, y 8, x 9"},
        TextCase{"FilterPrevious", FilterValuePrevious{65535, 8, 9}.toString(),
                 "FilterValuePrevious event counterData 65535, y 8, x 9"},
        TextCase{"Register", RegisterValue{21, 147}.toString(), "RegisterValue event index 21, data 147"}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// The unequal pair differs in its last field alone, which a comparison that stopped early would
// miss.
TEST(EventRecords, EqualExactlyWhenEveryFieldIs) {
  EXPECT_EQ((WriteFilterValue{1, 2, 3}), (WriteFilterValue{1, 2, 3}));
  EXPECT_NE((WriteFilterValue{1, 2, 3}), (WriteFilterValue{1, 2, 4}));
  EXPECT_NE((DvsEvent{0, true, 0, 0, 0}), (DvsEvent{}));
  // The same fields in two alternatives are two different events.
  EXPECT_NE(OutputEvent(FilterValueCurrent{1, 2, 3}), OutputEvent(FilterValuePrevious{1, 2, 3}));
}

}  // namespace
