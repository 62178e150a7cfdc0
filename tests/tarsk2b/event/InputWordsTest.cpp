/*
 * Checks the translation between lists of input events and streams of 20-bit words held in 64-bit
 * integers. The top bits of a word tell commands, pointers, data, locks and synchronous words
 * apart, and the decoder reads them as a grammar in which a command opens a group. One table is
 * run through both encoder and decoder, single tests cover streams that differ from what the
 * encoder writes, and two more tables hold refusals: std::invalid_argument from the encoder,
 * std::runtime_error from the decoder.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarsk2b/event/InputWords.h"

namespace tarsk2b::event {
namespace {

using Words = std::vector<std::uint64_t>;
using Events = std::vector<InputEvent>;

// Serves the failure message: the decoded list is compared inside EXPECT_TRUE, which by itself
// would report just false. An empty list gives an empty text.
std::string describe(const Events& events) {
  std::string text;
  for (const auto& event : events)
    text += std::visit([](const auto& e) { return e.toString(); }, event) + "; ";
  return text;
}

// A case fits here only if nothing is lost on the way, because the words must decode to the very
// same events; a DvsEvent must therefore have timestamp 0.
struct BothWaysCase {
  const char* name;
  Events events;
  // In an access command the layer starts at bit 6 and the operation takes bits 3 to 5: 0x400B0 is
  // layer 2 with operation 6, a bias write. The kill flag sits just above the value, at bit 16 for
  // a neuron state or bias and at bit 8 for a weight, so weight -3 with kill is 0x1FD.
  Words words;
};

class InputWordsBothWaysTest : public testing::TestWithParam<BothWaysCase> {};

// The whole word list is compared, so the packing is checked as well: two router events of the
// same layer and feature share one pointer, while a kill followed by a reset needs two commands.
TEST_P(InputWordsBothWaysTest, EncodesToWords) {
  EXPECT_EQ(encodeInputInterfaceEvents(GetParam().events), GetParam().words);
}

// Decodes the words of the table and not the encoder's output, so that a mistake shared by both
// directions cannot cancel itself out.
TEST_P(InputWordsBothWaysTest, WordsDecodeBack) {
  const Events decoded = decodeInputInterfaceEvents(GetParam().words);
  EXPECT_TRUE(decoded == GetParam().events) << describe(decoded);
}

// In OneRouterEvent, 0x40300 is the command with code 12 from bit 6, 0x20805 the pointer with
// layer 2 shifted by 10 plus feature 5, and 0x184 the data with y 3 shifted by 7 plus x 4. 0xE5800
// announces the group's last data word and 0xE4000 closes it; 0xE4800 announces the last one of a
// pointer when another pointer follows. Access groups have no lock words: bit 16 of the pointer
// marks the last access, so in BiasRun 0x203FF goes on and 0x30001 ends. Register and memory runs
// end with 0xE6000.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, InputWordsBothWaysTest,
    testing::Values(
        BothWaysCase{"Empty", {}, {}},
        BothWaysCase{
            "OneRouterEvent", {RouterEvent{2, 5, 3, 4}}, {0x40300, 0x20805, 0xE5800, 0x184, 0xE4000}},
        BothWaysCase{"RouterRunSharesPointer",
                     {RouterEvent{1, 7, 0, 1}, RouterEvent{1, 7, 0, 2}},
                     {0x40300, 0x20407, 0x1, 0xE5800, 0x2, 0xE4000}},
        BothWaysCase{"RouterPointerChangeIsFramed",
                     {RouterEvent{0, 1, 0, 1}, RouterEvent{0, 2, 0, 1}},
                     {0x40300, 0x20001, 0xE4800, 0x1, 0xE4000, 0x20002, 0xE5800, 0x1, 0xE4000}},
        BothWaysCase{"DvsEvent", {DvsEvent{true, 10, 20, 0}}, {0x40300, 0x23400, 0xE5800, 0x10A14, 0xE4000}},
        BothWaysCase{"RouterFieldsAtTheirWidest",
                     {RouterEvent{8, 1023, 127, 127}},
                     {0x40300, 0x223FF, 0xE5800, 0x3FFF, 0xE4000}},
        BothWaysCase{"DvsFieldsAtTheirWidest",
                     {DvsEvent{false, 255, 255, 0}},
                     {0x40300, 0x23400, 0xE5800, 0xFFFF, 0xE4000}},
        BothWaysCase{"KillThenResetAreTwoRuns",
                     {KillSensorPixel{5, 6}, ResetSensorPixel{5, 6}},
                     {0x40380, 0xE5800, 0x286, 0xE4000, 0x40380, 0xE5800, 0x4286, 0xE4000}},
        BothWaysCase{
            "WriteNeuronValue", {WriteNeuronValue{3, 0x1234, true, -2}}, {0x400C0, 0x31234, 0x1FFFE}},
        BothWaysCase{"WriteWeightValue", {WriteWeightValue{0, 7, true, -3}}, {0x40020, 0x30007, 0x1FD}},
        BothWaysCase{"ReadWeightTagKeepsEightBits", {ReadWeightValue{1, 2, 0x25}}, {0x40068, 0x30002, 0x25}},
        BothWaysCase{"BiasRun",
                     {WriteBiasValue{2, 0x3FF, false, 5}, WriteBiasValue{2, 1, true, -1}},
                     {0x400B0, 0x203FF, 0x5, 0x30001, 0x1FFFF}},
        BothWaysCase{"ReadBiasValue", {ReadBiasValue{8, 9, 0x1F}}, {0x40238, 0x30009, 0x1F}},
        BothWaysCase{"ReadNeuronValue", {ReadNeuronValue{0, 0xFFFF, 4}}, {0x40008, 0x3FFFF, 0x4}},
        // Without the kill flag, a negative value leaves the flag's bit clear.
        BothWaysCase{"NegativeValuesWithoutKill",
                     {WriteNeuronValue{0, 0, false, -2}, WriteWeightValue{0, 0, false, -3},
                      WriteBiasValue{0, 0, false, -1}},
                     {0x40000, 0x30000, 0xFFFE, 0x40020, 0x30000, 0xFD, 0x40030, 0x30000, 0xFFFF}},
        BothWaysCase{"WeightAccessesAtTheWidestAddress",
                     {WriteWeightValue{0, 0xFFFF, false, 1}, ReadWeightValue{0, 0xFFFF, 0xFF}},
                     {0x40020, 0x3FFFF, 0x1, 0x40028, 0x3FFFF, 0xFF}},
        BothWaysCase{"FilterFieldsAtTheirWidest",
                     {WriteFilterValue{127, 127, 0xFFFF}, ReadFilterValue{127, 127}},
                     {0x40288, 0x33FFF, 0xFFFF, 0x40280, 0x33FFF, 0x0}},
        BothWaysCase{"FilterWriteAndRead",
                     {WriteFilterValue{3, 2, 0xBEEF}, ReadFilterValue{1, 1}},
                     {0x40288, 0x30103, 0xBEEF, 0x40280, 0x30081, 0x0}},
        BothWaysCase{"WriteRegisterValue", {WriteRegisterValue{1, 2, 3, 0xAB}}, {0xC0063, 0x800AB, 0xE6000}},
        BothWaysCase{
            "ThreeRegisterWritesOneRun",
            {WriteRegisterValue{1, 0, 1, 1}, WriteRegisterValue{1, 0, 2, 2}, WriteRegisterValue{1, 0, 3, 3}},
            {0xC0041, 0x80001, 0xC0042, 0x80002, 0xC0043, 0x80003, 0xE6000}},
        BothWaysCase{"RegisterReadRun",
                     {ReadRegisterValue{12, 0, 14}, ReadRegisterValue{13, 0, 1}},
                     {0xC030E, 0xC0341, 0xE6000}},
        BothWaysCase{"RegisterWriteThenMemoryWriteAreTwoRuns",
                     {WriteRegisterValue{0, 0, 0, 1}, WriteMemoryValue{3, 1, 15, 3, 0x1FFF, 0x1FF}},
                     {0xC0000, 0x80001, 0xE6000, 0xDCBF0, 0xA1FFF, 0x801FF, 0xE6000}},
        BothWaysCase{"ReadMemoryValue", {ReadMemoryValue{1, 2, 3, 1, 0x100}}, {0xD54D0, 0xA0100, 0xE6000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InputWordsTest, SensorEventTimestampDoesNotTravel) {
  // The words are those of the DvsEvent case with timestamp 0: the data word 0x10A14 holds p in
  // bit 16, y 10 from bit 8 and x 20 in the low byte, and nothing of the time.
  const Words words = encodeInputInterfaceEvents({DvsEvent{true, 10, 20, 12345}});
  EXPECT_EQ(words, (Words{0x40300, 0x23400, 0xE5800, 0x10A14, 0xE4000}));
  EXPECT_TRUE((decodeInputInterfaceEvents(words) == (Events{DvsEvent{true, 10, 20, 0}})));
}

TEST(InputWordsTest, MemoryAccessRunStartsAgainWhenTheLayerChanges) {
  const Events events{WriteWeightValue{1, 0, false, 1}, WriteWeightValue{2, 0, false, 2}};
  const Words words = encodeInputInterfaceEvents(events);
  // The layer is part of the command word, 0x40060 for layer 1 and 0x400A0 for layer 2, so the
  // second write cannot go on under the first command. Each run has a single pointer, 0x30000,
  // whose bit 16 ends it at once.
  EXPECT_EQ(words, (Words{0x40060, 0x30000, 0x1, 0x400A0, 0x30000, 0x2}));
  EXPECT_TRUE(decodeInputInterfaceEvents(words) == events);
}

TEST(InputWordsTest, BitsAboveTheWordAreNotRead) {
  const Words words{0x40300, 0x20001, 0xE4800, 0x1, 0xE4000, 0x20002, 0xE5800, 0x1, 0xE4000};
  Words marked;
  // The shift binds tighter than the or, so the mark is 0xABC0000000: it sets bits from 30 up and
  // leaves the 20 bits of the word alone.
  for (const auto word : words) marked.push_back(word | 0xABC00000ull << 8);
  EXPECT_TRUE(decodeInputInterfaceEvents(marked) == decodeInputInterfaceEvents(words));
}

TEST(InputWordsTest, ControlAndReservedWordsBetweenCommandsAreSkipped) {
  EXPECT_TRUE((decodeInputInterfaceEvents({0xE4000, 0xE6000}).empty()));
  // 0x60000 stands before the command, and 0xE4000 comes after a group that bit 16 of its pointer
  // has already ended; neither disturbs the neuron write between them.
  EXPECT_TRUE((decodeInputInterfaceEvents({0x60000, 0x400C0, 0x31234, 0x1FFFE, 0xE4000}) ==
               (Events{WriteNeuronValue{3, 0x1234, true, -2}})));
}

TEST(InputWordsTest, RouterGroupClosedRightAfterItsCommandHasLayerAndFeatureZero) {
  // With no pointer word, layer and feature stay 0 and the data word gives the rest: 0x184 is y 3
  // and x 4. A data word directly after the command is refused instead, as the RouterNoPointer
  // case shows.
  EXPECT_TRUE(
      (decodeInputInterfaceEvents({0x40300, 0xE5800, 0x184, 0xE4000}) == (Events{RouterEvent{0, 0, 3, 4}})));
}

TEST(InputWordsTest, KillsAndResetsMixInOneSensorGroup) {
  // Bit 14 of a data word tells reset from kill: 0x286 kills the pixel at y 5, x 6 and 0x4286
  // resets the same one. The encoder writes these two events as two groups, so encoding the result
  // would not give this stream back.
  EXPECT_TRUE((decodeInputInterfaceEvents({0x40380, 0x286, 0xE5800, 0x4286, 0xE4000}) ==
               (Events{KillSensorPixel{5, 6}, ResetSensorPixel{5, 6}})));
}

// Only operation 1 makes a filter command a write; any other is a read. Bits
// 14 and 15 of a filter pointer belong to neither coordinate.
TEST(InputWordsTest, FilterCommandOfOperationFiveIsARead) {
  // 0x402A8 carries the filter code 10 from bit 6 and operation 5 from bit 3. A read still needs a
  // data word after its pointer, here 0x0, though nothing of it reaches the event.
  EXPECT_TRUE((decodeInputInterfaceEvents({0x402A8, 0x30203, 0x0}) == (Events{ReadFilterValue{3, 4}})));
  EXPECT_TRUE(
      (decodeInputInterfaceEvents({0x40288, 0x3C203, 0x1234}) == (Events{WriteFilterValue{3, 4, 0x1234}})));
}

// A register write takes the low 8 bits of its synchronous data word.
TEST(InputWordsTest, RegisterWriteDataIsTheLowByteOfItsDataWord) {
  // 0xC0063 selects layer 1 from bit 6, type 2 from bit 4 and index 3 in the low bits. The encoder
  // is stricter than this: it refuses a data value of 0x1AB instead of cutting it to 0xAB.
  EXPECT_TRUE((decodeInputInterfaceEvents({0xC0063, 0x801AB, 0xE6000}) ==
               (Events{WriteRegisterValue{1, 2, 3, 0xAB}})));
}

TEST(InputWordsTest, RegisterSelectWithoutDataWordIsARead) {
  // The word after the register select is another select, so the register is read, and the memory
  // access goes on in the same run up to 0xE6000. 0xD54D0 holds dataSel 1 from bit 14, id 2 from
  // bit 11, the read flag in bit 10, layer 3 from bit 6 and type 1 from bit 4.
  EXPECT_TRUE((decodeInputInterfaceEvents({0xC0063, 0xD54D0, 0xA0100, 0xE6000}) ==
               (Events{ReadRegisterValue{1, 2, 3}, ReadMemoryValue{1, 2, 3, 1, 0x100}})));
}

struct RefusedCase {
  const char* name;
  InputEvent event;
  const char* message;
};

class EncoderRefusalTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(EncoderRefusalTest, RefusesFieldWiderThanItsPlace) {
  try {
    encodeInputInterfaceEvents({GetParam().event});
    // Reached only if nothing was thrown. An exception of another type is not caught here and
    // fails the test as well.
    FAIL() << "encoded";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
}

// The limits come from the width of a field in its word, not from the record's type: tag 0x25 is
// 37, too wide for the 5 bits of a neuron or bias read, while a weight read has 8 bits for it. The
// last two cases are of another sort: layers 12 and 10 fit in 4 bits, but shifted by 6 they give
// 0x300 and 0x280, the codes of router and filter commands. Register selects have no such clash; a
// worked example reads layers 12 and 13.
INSTANTIATE_TEST_SUITE_P(
    Fields, EncoderRefusalTest,
    testing::Values(
        RefusedCase{"RouterFeature", RouterEvent{0, 1500, 0, 0},
                    "RouterEvent feature 1500 does not fit in the 10 bits of its input word"},
        RefusedCase{"RouterLayer", RouterEvent{16, 0, 0, 0},
                    "RouterEvent layer 16 does not fit in the 4 bits of its input word"},
        RefusedCase{"PixelRow", KillSensorPixel{128, 0},
                    "KillSensorPixel y 128 does not fit in the 7 bits of its input word"},
        RefusedCase{"NeuronReadTag", ReadNeuronValue{0, 0, 0x25},
                    "ReadNeuronValue monitor_tag 37 does not fit in the 5 bits of its input word"},
        RefusedCase{"BiasReadTag", ReadBiasValue{0, 0, 0x25},
                    "ReadBiasValue monitor_tag 37 does not fit in the 5 bits of its input word"},
        RefusedCase{"NeuronAddress", WriteNeuronValue{0, 0x12345, false, 0},
                    "WriteNeuronValue address 74565 does not fit in the 16 bits of its input word"},
        // An address of 17 bits would reach the bit that closes the group.
        RefusedCase{"NeuronWriteAddressOfSeventeenBits", WriteNeuronValue{0, 0x10000, false, 0},
                    "WriteNeuronValue address 65536 does not fit in the 16 bits of its input word"},
        RefusedCase{"NeuronReadAddressOfSeventeenBits", ReadNeuronValue{0, 0x10000, 0},
                    "ReadNeuronValue address 65536 does not fit in the 16 bits of its input word"},
        RefusedCase{"WeightWriteAddressOfSeventeenBits", WriteWeightValue{0, 0x10000, false, 0},
                    "WriteWeightValue address 65536 does not fit in the 16 bits of its input word"},
        RefusedCase{"WeightReadAddressOfSeventeenBits", ReadWeightValue{0, 0x10000, 0},
                    "ReadWeightValue address 65536 does not fit in the 16 bits of its input word"},
        RefusedCase{"BiasAddress", WriteBiasValue{0, 0x7FF, false, 0},
                    "WriteBiasValue address 2047 does not fit in the 10 bits of its input word"},
        RefusedCase{"BiasReadAddress", ReadBiasValue{0, 0x400, 0},
                    "ReadBiasValue address 1024 does not fit in the 10 bits of its input word"},
        RefusedCase{"RegisterData", WriteRegisterValue{1, 2, 3, 0x1AB},
                    "WriteRegisterValue data 427 does not fit in the 8 bits of its input word"},
        RefusedCase{"RegisterType", ReadRegisterValue{0, 4, 0},
                    "ReadRegisterValue type 4 does not fit in the 2 bits of its input word"},
        RefusedCase{"MemoryAddress", ReadMemoryValue{0, 0, 0, 0, 0x2000},
                    "ReadMemoryValue address 8192 does not fit in the 13 bits of its input word"},
        RefusedCase{"MemoryWriteAddress", WriteMemoryValue{0, 0, 0, 0, 0x2000, 0},
                    "WriteMemoryValue address 8192 does not fit in the 13 bits of its input word"},
        RefusedCase{"MemoryData", WriteMemoryValue{0, 0, 0, 0, 0, 0x200},
                    "WriteMemoryValue data 512 does not fit in the 9 bits of its input word"},
        RefusedCase{"FilterColumn", WriteFilterValue{200, 0, 0},
                    "WriteFilterValue x 200 does not fit in the 7 bits of its input word"},
        // A row of 128 would reach bit 14 of the pointer.
        RefusedCase{"FilterWriteRow", WriteFilterValue{0, 128, 0},
                    "WriteFilterValue y 128 does not fit in the 7 bits of its input word"},
        RefusedCase{"FilterReadRow", ReadFilterValue{0, 128},
                    "ReadFilterValue y 128 does not fit in the 7 bits of its input word"},
        RefusedCase{"FilterReadColumn", ReadFilterValue{128, 0},
                    "ReadFilterValue x 128 does not fit in the 7 bits of its input word"},
        RefusedCase{"LayerIsRouterCode", WriteWeightValue{12, 0, false, 0},
                    "WriteWeightValue layer 12 is the code of another command in its input word"},
        RefusedCase{"LayerIsFilterCode", ReadNeuronValue{10, 0, 0},
                    "ReadNeuronValue layer 10 is the code of another command in its input word"}),
    [](const auto& info) { return std::string(info.param.name); });

struct MalformedCase {
  const char* name;
  Words words;
  // Tells which word the decoder was waiting for, so the same bad word gives different texts:
  // 0x20000 at the top level stands where a command should be, but after 0xE5800 in a router group
  // it stands where data should be.
  const char* message;
};

class DecoderRefusalTest : public testing::TestWithParam<MalformedCase> {};

TEST_P(DecoderRefusalTest, RefusesWithItsMessage) {
  try {
    decodeInputInterfaceEvents(GetParam().words);
    FAIL() << "decoded";
  } catch (const std::runtime_error& error) {
    // The decoder ends its messages with a line break, which the table leaves out; the encoder's
    // messages have none.
    EXPECT_EQ(std::string(error.what()), std::string(GetParam().message) + "\n");
  }
}

// After 0xE5800 a group takes one data word and then 0xE4000, so a command in that last place is
// refused rather than swallowed as the end. A lock word with only one of its two bits, such as
// 0xE4800 in a sensor group, is refused too. An access group stays open until a pointer has bit
// 16: WeightReadOpenGroup uses 0x20000 and runs out of words after a complete read. Bit 10 parts
// the memory selects: 0xD54D0 reads and needs an address, 0xD50D0 writes and needs an address and
// data.
INSTANTIATE_TEST_SUITE_P(
    Grammar, DecoderRefusalTest,
    testing::Values(
        MalformedCase{"PointerAtTopLevel", {0x20000}, "Expected top level command in raw event stream"},
        MalformedCase{"DataAtTopLevel", {0x1}, "Expected top level command in raw event stream"},
        MalformedCase{"MemoryAddressAtTopLevel", {0xA0000}, "Expected top level command in raw event stream"},
        MalformedCase{"OperationTwo", {0x40010}, "Expected top level command in raw event stream"},
        MalformedCase{
            "RouterCommandLast", {0x40300}, "Unexpected end of events stream when parsing router event"},
        MalformedCase{
            "RouterCut", {0x40300, 0x20805}, "Unexpected end of events stream when parsing router event"},
        MalformedCase{"RouterNoPointer", {0x40300, 0x1}, "Expected pointer word when parsing RouterEvent"},
        MalformedCase{"RouterClosingWithoutData",
                      {0x40300, 0x20805, 0xE5800, 0x20000},
                      "Expected data word when parsing RouterEvent"},
        MalformedCase{
            "RouterClosingLocked",
            {0x40300, 0x20805, 0xE5800, 0x1, 0xE5800},
            "Expected clear pointer lock and clear command lock both = 0 word when parsing RouterEvent"},
        MalformedCase{
            "RouterClosingSwallowsNoCommand",
            {0x40300, 0x20805, 0xE5800, 0x1, 0x40300},
            "Expected clear pointer lock and clear command lock both = 0 word when parsing RouterEvent"},
        MalformedCase{
            "RouterHalfLock",
            {0x40300, 0x20805, 0x1, 0xE5000},
            "Expected clear pointer lock and clear command lock both = 1 word when parsing RouterEvent"},
        MalformedCase{"RouterCommandInside", {0x40300, 0x20805, 0x1, 0x40000}, "Expected data word"},
        MalformedCase{"DvsCut", {0x40300, 0x23400}, "Unexpected end of events stream when parsing DVS event"},
        MalformedCase{"DvsWrongPointer",
                      {0x40300, 0x23400, 0x1, 0x20000},
                      "Expected pointer word to DVS layer when parsing DVS event"},
        MalformedCase{"DvsClosingWithoutData",
                      {0x40300, 0x23400, 0xE5800, 0xE4000},
                      "Expected data word when parsing DvsEvent"},
        MalformedCase{
            "DvsClosingLocked",
            {0x40300, 0x23400, 0xE5800, 0x1, 0xE4800},
            "Expected clear pointer lock and clear command lock both = 0 word when parsing DvsEvent"},
        MalformedCase{
            "DvsPointerLockOnly",
            {0x40300, 0x23400, 0x1, 0xE4800},
            "Expected clear pointer lock and clear command lock both = 1 word when parsing DVS event"},
        MalformedCase{
            "DvsSelectInside", {0x40300, 0x23400, 0xC0000}, "Expected data word when parsing DVS event"},
        MalformedCase{"SensorCut",
                      {0x40380, 0x286},
                      "Unexpected end of events stream when parsing sensor config event"},
        MalformedCase{
            "SensorPointer", {0x40380, 0x20000}, "Expected data word when parsing sensor config event"},
        MalformedCase{"SensorHalfLock",
                      {0x40380, 0xE4800},
                      "Expected clear pointer lock and clear command lock both = 1 word when parsing sensor "
                      "config event"},
        MalformedCase{"SensorClosingLocked",
                      {0x40380, 0xE5800, 0x286, 0xE5800},
                      "Expected clear pointer lock and clear command lock both = 0 word when parsing sensor "
                      "config event"},
        MalformedCase{
            "NeuronWriteCut", {0x400C0}, "Unexpected end of events stream when parsing neuron write event"},
        MalformedCase{
            "NeuronReadNoPointer", {0x40008, 0x1}, "Expected pointer word when parsing neuron read event"},
        MalformedCase{"WeightWriteNoData",
                      {0x40020, 0x20000, 0x20000},
                      "Expected data word when parsing weight write event"},
        MalformedCase{"WeightReadOpenGroup",
                      {0x40028, 0x20000, 0x1},
                      "Unexpected end of events stream when parsing weight read event"},
        MalformedCase{"BiasWriteCut",
                      {0x40030, 0x20000},
                      "Unexpected end of events stream when parsing bias write event"},
        MalformedCase{
            "BiasReadNoPointer", {0x40038, 0x0}, "Expected pointer word when parsing bias read event"},
        MalformedCase{
            "FilterWriteCut", {0x40288}, "Unexpected end of events stream when parsing filter write event"},
        MalformedCase{"FilterReadNoData",
                      {0x40280, 0x30000, 0xE4000},
                      "Expected data word when parsing filter read event"},
        MalformedCase{"SyncRegisterOpen",
                      {0xC0063, 0x800AB},
                      "Unexpected end of events stream when parsing sync register event"},
        MalformedCase{"SyncMemoryOpen",
                      {0xD54D0, 0xA0100},
                      "Unexpected end of events stream when parsing sync memory event"},
        MalformedCase{
            "SyncMemoryCut", {0xD54D0}, "Unexpected end of events stream when parsing sync memory event"},
        MalformedCase{"SyncBit15Only",
                      {0xC8000},
                      "Expected a synchronous readwrite event or a clear mem_en reg_en event when parsing "
                      "synchronous events"},
        MalformedCase{"MemoryReadNoAddress",
                      {0xD54D0, 0x80000},
                      "Expected memory read address event when parsing synchronous memory read sequence"},
        MalformedCase{"MemoryWriteNoAddress",
                      {0xD50D0, 0x80000},
                      "Expected memory write address event when parsing synchronous memory write sequence"},
        MalformedCase{"MemoryWriteNoData",
                      {0xD50D0, 0xA0100, 0xE6000},
                      "Expected memory write data event when parsing synchronous memory write sequence"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarsk2b::event
