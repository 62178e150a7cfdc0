// The tarsk2 input-interface words: batches as words, words back as events,
// and the decoder's refusals.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarsk2/event/InputWords.h"

namespace tarsk2::event {
namespace {

using Words = std::vector<std::uint64_t>;

// Checks the input words against literal values, since a round trip alone would miss an error made
// alike by encoder and decoder. Tables of named cases feed the parameterised tests: one compares
// both directions, one decodes further words, one expects a refusal with its exact message, and
// one drives the single-event encoder through its flags. The plain tests cover field widths and
// the sharing of pointers between spikes. A word's high bits tell its role, and the decoder also
// goes by the word's place in its group.
struct WordsCase {
  const char* name;
  std::vector<InputEvent> events;
  Words words;
  // The events the words decode back to.
  std::vector<InputEvent> decoded;
};

class InputWords : public testing::TestWithParam<WordsCase> {};

TEST_P(InputWords, EncodeToTheWordsAndDecodeBack) {
  EXPECT_EQ(encodeInputInterfaceEvents(GetParam().events), GetParam().words);
  // Compared with a list of its own because encoding can lose a field: the sensor event goes in
  // with timestamp 99 and comes back with 0.
  EXPECT_TRUE(decodeInputInterfaceEvents(GetParam().words) == GetParam().decoded);
}

// Makes four runs: the register write, both register reads together, the memory write and the
// memory read. The first word is 0xC0000 | 1 << 6 | 2 << 4 | 3 = 0xC0063. A register read has the
// same layout, so it is the data word 0x80012 behind it that makes this one a write. The memory
// write has the widest address and value that fit, 13 and 9 bits.
const std::vector<InputEvent> registerBatch{
    WriteRegisterValue{1, 2, 3, 0x12}, ReadRegisterValue{4, 0, 5}, ReadRegisterValue{4, 0, 6},
    WriteMemoryValue{1, 2, 3, 1, 0x1FFF, 0x1FF}, ReadMemoryValue{0, 1, 2, 3, 0x10}};

// A spike's pointer is 0x20000 | layer << 10 | feature, so layer 1 and feature 2 give 0x20402; its
// data word is 3 << 7 | 4 = 0x184. The pointer is left out while layer and feature stay the same.
// The last data word of a spike, sensor or pixel group stands between 0xFF000 and 0xFC000, even
// when it is the sole one. Memory commands hold the layer from bit 6 up, 2 << 6 = 0x80, and bit 16
// marks the last pointer of their group, as in 0x30005.
INSTANTIATE_TEST_SUITE_P(
    Tarsk2, InputWords,
    testing::Values(WordsCase{"Empty", {}, {}, {}},
                    WordsCase{"SpikesSharingAPointer",
                              {RouterEvent{1, 2, 3, 4}, RouterEvent{1, 2, 5, 6}, RouterEvent{1, 2, 7, 8}},
                              {0x40300, 0x20402, 0x184, 0x286, 0xFF000, 0x388, 0xFC000},
                              {RouterEvent{1, 2, 3, 4}, RouterEvent{1, 2, 5, 6}, RouterEvent{1, 2, 7, 8}}},
                    WordsCase{"OneSpike",
                              {RouterEvent{3, 0x3FF, 127, 1}},
                              {0x40300, 0x20FFF, 0xFF000, 0x3F81, 0xFC000},
                              {RouterEvent{3, 0x3FF, 127, 1}}},
                    WordsCase{"AFeatureChangeWritesTheNextPointerUnframed",
                              {RouterEvent{1, 2, 3, 4}, RouterEvent{1, 3, 5, 6}},
                              {0x40300, 0x20402, 0x184, 0x20403, 0xFF000, 0x286, 0xFC000},
                              {RouterEvent{1, 2, 3, 4}, RouterEvent{1, 3, 5, 6}}},
                    WordsCase{"SensorEventDropsItsTimestamp",
                              {DvsEvent{true, 2, 3, 99}},
                              {0x40300, 0x23400, 0xFF000, 0x10203, 0xFC000},
                              {DvsEvent{true, 2, 3, 0}}},
                    WordsCase{"PixelKills",
                              {KillSensorPixel{1, 2}, KillSensorPixel{3, 4}},
                              {0x40380, 0x82, 0xFF000, 0x184, 0xFC000},
                              {KillSensorPixel{1, 2}, KillSensorPixel{3, 4}}},
                    WordsCase{"PixelReset",
                              {ResetSensorPixel{3, 4}},
                              {0x40380, 0xFF000, 0x4184, 0xFC000},
                              {ResetSensorPixel{3, 4}}},
                    WordsCase{"NeuronWrite",
                              {WriteNeuronValue{2, 5, true, -1}},
                              {0x40080, 0x30005, 0x1FFFF},
                              {WriteNeuronValue{2, 5, true, -1}}},
                    WordsCase{"WeightAndBiasReads",
                              {ReadWeightValue{1, 0x1234, 0xAB}, ReadBiasValue{3, 0x3FF, 7}},
                              {0x40068, 0x31234, 0xAB, 0x400F8, 0x303FF, 0x7},
                              {ReadWeightValue{1, 0x1234, 0xAB}, ReadBiasValue{3, 0x3FF, 7}}},
                    WordsCase{"FourSynchronousRuns",
                              registerBatch,
                              {0xC0063, 0x80012, 0xC8000, 0xC0105, 0xC0106, 0xC8000, 0xD50D0, 0xA1FFF,
                               0x801FF, 0xC8000, 0xD0CB0, 0xA0010, 0xC8000},
                              registerBatch}),
    [](const auto& info) { return std::string(info.param.name); });

// Holds the decoding direction alone, because encoding the events need not give the same words: a
// read of register {12, 0, 0} encodes as 0xC0300, yet 0x40300 inside a run decodes to it too.
struct DecodeCase {
  const char* name;
  Words words;
  std::vector<InputEvent> events;
};

class InputWordsDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(InputWordsDecoding, GivesTheEvents) {
  EXPECT_TRUE(decodeInputInterfaceEvents(GetParam().words) == GetParam().events);
}

// These cases fix which bits the decoder looks at. Inside a synchronous run it takes 0x40300 by
// its low bits, 0x300 >> 6 = 12, and stops at a word with bit 15 set, be it 0xC8000 or 0x08001. A
// sensor pointer counts by bits 10 to 13, so 0x23401 and 0x27400 both name layer 13. The two bias
// cases differ on purpose: from the same pointer 0x3FFFF a write keeps 0x3FF and a read keeps
// 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    Tarsk2, InputWordsDecoding,
    testing::Values(
        DecodeCase{
            "FilterReadCommandIsANeuronReadOfLayerTen", {0x40288, 0x30007, 0x3}, {ReadNeuronValue{10, 7, 3}}},
        DecodeCase{"FilterWriteCommandIsANeuronWriteOfLayerTen",
                   {0x40280, 0x30007, 0x3},
                   {WriteNeuronValue{10, 7, false, 3}}},
        DecodeCase{"ACommandWordInsideASynchronousRunIsARegisterRead",
                   {0xC0063, 0x40300, 0xC8000},
                   {ReadRegisterValue{1, 2, 3}, ReadRegisterValue{12, 0, 0}}},
        DecodeCase{"TheRunEndsOnBitFifteenWhateverTheRest", {0xC0105, 0x08001}, {ReadRegisterValue{4, 0, 5}}},
        DecodeCase{"ASensorPointerWithAFeatureIsStillASensorPointer",
                   {0x40300, 0x23401, 0xFF000, 0x10203, 0xFC000},
                   {DvsEvent{true, 2, 3, 0}}},
        // Only bits 10 to 13 name the sensor layer; bit 14 of a pointer word is
        // no part of it.
        DecodeCase{"ASensorPointerIsReadInItsLayerBitsOnly",
                   {0x40300, 0x27400, 0xFF000, 0x10203, 0xFC000},
                   {DvsEvent{true, 2, 3, 0}}},
        DecodeCase{"LeadingReservedAndControlWordsAreSkipped",
                   {0x60000, 0xFC000, 0xC0105, 0xC8000},
                   {ReadRegisterValue{4, 0, 5}}},
        DecodeCase{"SpikeLayerThirteenIsASensorEvent",
                   {0x40300, 0x23400, 0xFF000, 0x10203, 0xFC000},
                   {DvsEvent{true, 2, 3, 0}}},
        DecodeCase{
            "BiasWriteAddressKeepsTenBits", {0x400B0, 0x3FFFF, 0x5}, {WriteBiasValue{2, 0x3FF, false, 5}}},
        DecodeCase{
            "BiasReadPointerKeepsSixteenBits", {0x400B8, 0x3FFFF, 0x5}, {ReadBiasValue{2, 0xFFFF, 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The message is compared whole, with its closing line feed, so a change of wording in the decoder
// has to be made here as well.
struct RefusalCase {
  const char* name;
  Words words;
  const char* message;
};

class InputWordsRefusal : public testing::TestWithParam<RefusalCase> {};

// The decoder refuses with std::runtime_error and the encoder with std::invalid_argument. The
// second does not derive from the first, so it would pass this catch and fail the test.
TEST_P(InputWordsRefusal, NamesTheBrokenGroup) {
  try {
    decodeInputInterfaceEvents(GetParam().words);
    // Reached when the words decode without an exception; without this line such a case would
    // pass.
    FAIL() << "decoded";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
}

// The message depends on how far the group got. After 0x40300 the end of the stream and a data
// word in place of the pointer are told apart. Pointer 0x23C00 names layer 15 and is refused on
// the sensor path, not taken as a spike's. Bit 10 of a memory command chooses between the write
// and read messages: it is clear in 0xD50D0 and set in 0xD0CB0. Pointer 0x20005 lacks bit 16, so
// after its data word the decoder still waits for another pointer and meets the end.
INSTANTIATE_TEST_SUITE_P(
    Tarsk2, InputWordsRefusal,
    testing::Values(
        RefusalCase{"DataWordFirst", {0x184}, "Expected top level command in raw event stream\n"},
        RefusalCase{"AddressWordFirst", {0xA0001}, "Expected top level command in raw event stream\n"},
        RefusalCase{
            "SpikeCommandLast", {0x40300}, "Unexpected end of events stream when parsing router event\n"},
        RefusalCase{
            "SpikeWithoutPointer", {0x40300, 0x184}, "Expected pointer word when parsing RouterEvent\n"},
        RefusalCase{"SpikeCommandInsideTheGroup", {0x40300, 0x20402, 0x184, 0x40300}, "Expected data word\n"},
        RefusalCase{
            "SpikeClosedWithoutClearingLocks",
            {0x40300, 0x20402, 0x184, 0xFC000},
            "Expected clear pointer lock and clear command lock both = 1 word when parsing RouterEvent\n"},
        RefusalCase{
            "SpikeClosingWordClearsLocks",
            {0x40300, 0x20402, 0xFF000, 0x184, 0xFF000},
            "Expected clear pointer lock and clear command lock both = 0 word when parsing RouterEvent\n"},
        // Taking a command word as the closing word would lose its group.
        RefusalCase{"SpikeClosedByACommandWord",
                    {0x40300, 0x20402, 0xFF000, 0x184, 0x40300, 0x20402, 0xFF000, 0x184, 0xFC000},
                    "Expected clear pointer lock and clear command lock both = 0 word when parsing RouterEvent\n"},
        RefusalCase{"SpikeLockClearWithoutData",
                    {0x40300, 0x20402, 0xFF000, 0x20000},
                    "Expected data word when parsing RouterEvent\n"},
        RefusalCase{"SpikeWithoutClosingWord",
                    {0x40300, 0x20402, 0xFF000, 0x184},
                    "Unexpected end of events stream when parsing router event\n"},
        RefusalCase{"SensorEventWithoutClosingWord",
                    {0x40300, 0x23400, 0xFF000, 0x10203},
                    "Unexpected end of events stream when parsing DVS event\n"},
        RefusalCase{"SensorPointerOfLayerFifteen",
                    {0x40300, 0x23C00},
                    "Expected pointer word to DVS layer when parsing DVS event\n"},
        RefusalCase{"PixelGroupWithAPointer",
                    {0x40380, 0x20001},
                    "Expected data word when parsing sensor config event\n"},
        RefusalCase{"RegisterWithoutRunEnd",
                    {0xC0063},
                    "Unexpected end of events stream when parsing sync register event\n"},
        RefusalCase{"MemoryWriteWithoutAddress",
                    {0xD50D0, 0x80000},
                    "Expected memory write address event when parsing synchronous memory write sequence\n"},
        RefusalCase{"MemoryReadWithoutAddress",
                    {0xD0CB0, 0x80000},
                    "Expected memory read address event when parsing synchronous memory read sequence\n"},
        RefusalCase{"MemoryWriteWithoutData",
                    {0xD50D0, 0xA0001, 0x00001},
                    "Expected memory write data event when parsing synchronous memory write sequence\n"},
        RefusalCase{"MemoryWithoutRunEnd",
                    {0xD50D0, 0xA0001, 0x80001},
                    "Unexpected end of events stream when parsing sync memory event\n"},
        RefusalCase{"NeuronWriteWithoutLastPointer",
                    {0x40080, 0x20005, 0x1},
                    "Unexpected end of events stream when parsing neuron write event\n"},
        RefusalCase{"NeuronWriteWithoutPointer",
                    {0x40080, 0x00005},
                    "Expected pointer word when parsing neuron write event\n"},
        RefusalCase{"WeightReadWithoutData",
                    {0x40068, 0x30005, 0x20000},
                    "Expected data word when parsing weight read event\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The register value has nine bits where eight fit, and the memory address sixteen where thirteen
// fit. Layer 12 fits its bits but is refused all the same, since 12 << 6 = 0x300 is the spike
// command's pattern.
TEST(InputWordsEncoding, AFieldWiderThanItsWordIsRefused) {
  EXPECT_THROW(encodeInputInterfaceEvents({WriteRegisterValue{1, 0, 1, 0x1FF}}), std::invalid_argument);
  EXPECT_THROW(encodeInputInterfaceEvents({WriteMemoryValue{0, 0, 1, 0, 0xFFFF, 0}}), std::invalid_argument);
  EXPECT_THROW(encodeInputInterfaceEvents({ReadNeuronValue{12, 0, 0}}), std::invalid_argument);
}

// Each field of a synchronous command word at the first value past its bits.
TEST(InputWordsEncoding, ASynchronousCommandFieldWiderThanItsBitsIsRefused) {
  // One field at a time is too wide and the others are 0, so no other field can cause the refusal.
  // The memory command is 0xD0000 | first << 14 | second << 11 | third << 6 | fourth << 4, with
  // 0x400 added for a read; a first field of 4 would therefore spill into bit 16, which is already
  // part of the tag.
  const std::vector<InputEvent> refused{
      ReadMemoryValue{4, 0, 0, 0, 0},   ReadMemoryValue{0, 4, 0, 0, 0},  ReadMemoryValue{0, 0, 16, 0, 0},
      ReadMemoryValue{0, 0, 0, 4, 0},   WriteMemoryValue{0, 0, 0, 4, 0, 0}, ReadRegisterValue{16, 0, 0},
      ReadRegisterValue{0, 4, 0},       ReadRegisterValue{0, 0, 16}};
  for (const auto& event : refused) {
    // The index printed on failure tells the event's type, not its place in the list.
    EXPECT_THROW(encodeInputInterfaceEvents({event}), std::invalid_argument) << event.index();
  }
  // The widest values that fit: every field bit of the command word set.
  EXPECT_EQ(encodeInputInterfaceEvents({ReadMemoryValue{3, 3, 15, 3, 0x1FFF}}),
            (Words{0xDDFF0, 0xA1FFF, 0xC8000}));
}

struct OneEventCase {
  const char* name;
  InputEvent event;
  // The first flag puts the command word in front, and the second leaves out a spike's pointer.
  // The third ends the group: a spike gets 0xFF000 before its data word and 0xFC000 after it,
  // while a memory event gets bit 16 in its pointer.
  bool writeCommand, compress, closeRun;
  Words words;
};

class InputWordsOfOneEvent : public testing::TestWithParam<OneEventCase> {};

TEST_P(InputWordsOfOneEvent, FollowTheFlags) {
  const auto& c = GetParam();
  // The 7 stands for words of earlier events. It must still be in front afterwards, which shows
  // that the encoder appends through the sink.
  Words words{7};
  auto sink = std::back_inserter(words);
  encodeInputInterfaceEvent(c.event, c.writeCommand, c.compress, c.closeRun, sink);
  Words expected{7};
  expected.insert(expected.end(), c.words.begin(), c.words.end());
  EXPECT_EQ(words, expected);
}

// With closeRun false the words stop after the data word, so that a later event can continue the
// group. The caller answers for the flags: the compressed spike yields 0x184 alone, which has no
// meaning without the command and pointer before it. A register write is a run of its own and
// comes out whole with writeCommand false and compress true.
INSTANTIATE_TEST_SUITE_P(
    Tarsk2, InputWordsOfOneEvent,
    testing::Values(
        OneEventCase{"SpikeAlone",
                     RouterEvent{1, 2, 3, 4},
                     true,
                     false,
                     true,
                     {0x40300, 0x20402, 0xFF000, 0x184, 0xFC000}},
        OneEventCase{"CompressedSpikeInARun", RouterEvent{1, 2, 3, 4}, false, true, false, {0x184}},
        OneEventCase{"SpikeWithANewPointer", RouterEvent{1, 3, 3, 4}, false, false, false, {0x20403, 0x184}},
        OneEventCase{
            "SensorEventOpening", DvsEvent{true, 2, 3, 0}, true, false, false, {0x40300, 0x23400, 0x10203}},
        OneEventCase{"LastBiasRead", ReadBiasValue{3, 5, 7}, false, false, true, {0x30005, 0x7}},
        OneEventCase{"RegisterWriteIgnoresCommandAndCompress",
                     WriteRegisterValue{1, 2, 3, 0x12},
                     false,
                     true,
                     true,
                     {0xC0063, 0x80012, 0xC8000}}),
    [](const auto& info) { return std::string(info.param.name); });

// Compares an event with the one before it; a true result means the pointer already written still
// holds.
TEST(InputWordsEncoding, OnlyASpikeRepeatingThePreviousPointerIsCompressible) {
  const std::vector<InputEvent> events{RouterEvent{1, 2, 0, 0}, RouterEvent{1, 2, 5, 5},
                                       RouterEvent{1, 3, 0, 0}, DvsEvent{}, DvsEvent{}};
  // Layer 1 and feature 2 repeat, and the differing coordinates do not matter because they travel
  // in the data word.
  EXPECT_TRUE(isCurrentEventCompressible(events.begin() + 1, events.begin(), false));
  // The same pair as above, so the flag alone rules out the compression.
  EXPECT_FALSE(isCurrentEventCompressible(events.begin() + 1, events.begin(), true));
  EXPECT_FALSE(isCurrentEventCompressible(events.begin() + 2, events.begin() + 1, false));
  // Two equal sensor events do not qualify, although they would share the pointer of layer 13.
  EXPECT_FALSE(isCurrentEventCompressible(events.begin() + 4, events.begin() + 3, false));
}

// The encoding side of the layer ten decode case: 10 << 6 = 0x280, plus 0x8 for a neuron read,
// gives 0x40288.
TEST(InputWordsEncoding, LayerTenIsAnOrdinaryMemoryLayer) {
  EXPECT_EQ(encodeInputInterfaceEvents({ReadNeuronValue{10, 7, 3}}), (Words{0x40288, 0x30007, 0x3}));
}

}  // namespace
}  // namespace tarsk2::event
