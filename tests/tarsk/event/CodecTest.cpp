// The tarsk chip's 64-bit words both ways, from the word tables and their
// worked examples.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TableServes.h"
#include "tarsk/event/Events.h"
#include "util/OutputWordTable.h"
#include "util/WordMixes.h"

namespace tarsk::event {
namespace {

// Checks the chip's word codec in both directions, word by word and through whole payloads. Tables
// of cases give a word and the record it stands for; each suite runs its tests over every case of
// its tables. Monitor words are decoded alone, through the word table and through decodeWords, and
// must give the same record each way, since decodeWords picks its way by the kinds it meets. Input
// events are encoded and decoded against fixed words, and values too wide for their fields must be
// refused. The last tests cover how decodeWords appends to the caller's vector and which word
// widths it takes.
struct OutputCase {
  const char* name;
  std::uint64_t word;
  OutputEvent expected;
};

// Instantiated twice, with the monitor words and with the field boundaries, so a case added to
// either table runs through all four tests of this suite.
class OutputWordTest : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputWordTest, DecodesToTheRecordOfItsKind) {
  EXPECT_EQ(decodeOutputEvent(GetParam().word), GetParam().expected);
}

// Payloads decode the kinds other than spikes through a table of bit moves
// derived from decodeOutputEvent, indexed by the kind (bits 24-27). It serves
// the tarsk decoder and gives each word's record.
TEST_P(OutputWordTest, TheWordTableServesAndDecodesAsTheDecoder) {
  // 24 is the lowest bit of the kind and 4 its width, so the table is indexed by sixteen kinds.
  const util::OutputWordTable<OutputEvent, 24, 4> table(&decodeOutputEvent);
  // Must hold before decode() is relied on: it fails the test when the table could not be derived
  // from the decoder.
  ASSERT_TABLE_SERVES(table);
  EXPECT_EQ(table.decode(GetParam().word), GetParam().expected);
}

// Lays each word out with its lowest byte first, as payloads carry them: 0x000003E803014389
// becomes 89 43 01 03 E8 03 00 00.
std::vector<std::uint8_t> bytesOf(const std::vector<std::uint64_t>& words) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint64_t word : words) {
    for (int b = 0; b < 8; ++b) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
  }
  return bytes;
}

// A payload decodes spikes on a way of their own and the other kinds through
// a table: the word alone must come out as decodeOutputEvent makes it.
TEST_P(OutputWordTest, DecodesToTheSameRecordInAPayload) {
  const std::vector<std::uint8_t> payload = bytesOf({GetParam().word});
  std::vector<OutputEvent> events;
  // The decoder passed is the monitor stream's and the width is 8, the pair for which spikes have
  // their own way.
  decodeWords(payload.data(), payload.size(), 8, decodeOutputEvent, events);
  EXPECT_EQ(events, std::vector<OutputEvent>{GetParam().expected});
}

// Words whose kinds change every few words go through the table alone, spikes
// too: a first block of 256 words in runs of eight neuron values and layer-3
// spikes sends the next block that way, and the word under test opens it.
TEST_P(OutputWordTest, DecodesToTheSameRecordInABlockOfChangingKinds) {
  // Kind 3 is the layer. Below it, bits 0-5 give 9, bits 7-12 give 7 and bits 14-23 give 5, and
  // the upper half 0x3E8 is the chip time 1000.
  constexpr std::uint64_t spikeWord = 0x000003E803014389;
  // Kind 13, a neuron value: 0xFFFE is -2, bit 16 is set, and bits 17-21 hold 21, since 0x2B
  // shifted right by one is 0x15.
  constexpr std::uint64_t neuronWord = 0x000003E80D2BFFFE;
  std::vector<std::uint64_t> words;
  std::vector<OutputEvent> expected;
  // Two blocks of 256 words. The first makes decodeWords see many changes of kind, and the second
  // is the one whose way is under test.
  for (int k = 0; k < 512; ++k) {
    // Eight spikes, then eight neuron values, and so on: k 0 to 7 are spikes, 8 to 15 neuron
    // values. Word 256 would open a run of spikes and is replaced by the case's word.
    const bool neuron = k / 8 % 2 == 1;
    words.push_back(k == 256 ? GetParam().word : neuron ? neuronWord : spikeWord);
    expected.push_back(k == 256 ? GetParam().expected
                       : neuron ? OutputEvent{NeuronValue{21, true, -2, 1000}}
                                : OutputEvent{Spike{3, 5, 7, 9, 1000}});
  }
  const std::vector<std::uint8_t> payload = bytesOf(words);
  std::vector<OutputEvent> events;
  decodeWords(payload.data(), payload.size(), 8, decodeOutputEvent, events);
  // The whole vector is compared, so a wrong record among the neighbours of the tested word fails
  // as well.
  EXPECT_EQ(events, expected);
}

// The kind in bits 24-27 selects the record: 0 to 8 are spikes with the kind as layer, 9 and 10
// sensor events, 11 and 12 input interface events, then neuron, bias and weight values. The upper
// 32 bits are the chip time. In 0x000000040F015780 the kind is 15 and the time 4; the low byte
// 0x80 is -128, bit 8 is set, and bits 9-16 hold 0xAB.
const OutputCase monitorWords[] = {
    OutputCase{"chipTimeOnly", 0x0000000500000000, Spike{0, 0, 0, 0, 5}},
    OutputCase{"spikeOfLayer3", 0x000003E803014389, Spike{3, 5, 7, 9, 1000}},
    OutputCase{"spikeOfLayer8", 0x0000000008000000, Spike{8, 0, 0, 0, 0}},
    // A spike's coordinates are six bits wide: bit 6 and bit 13 are not read.
    OutputCase{"spikeCoordinatesSixBits", 0x0000000000FFFFFF, Spike{0, 1023, 63, 63, 0}},
    OutputCase{"sensorEventLayer9", 0x0000000709000000, DvsEvent{false, 0, 0, 9, 7}},
    OutputCase{"sensorEventLayer10", 0x000000000A007FFF, DvsEvent{true, 127, 127, 10, 0}},
    OutputCase{"inputInterface21Bits", 0x000000020BFFFFFF, InputInterfaceEvent{0x1FFFFF, false, 2}},
    OutputCase{"inputInterfaceMsp20Bits", 0x000000030CFFFFFF, InputInterfaceEvent{0xFFFFF, true, 3}},
    // The value's lowest and highest bits alone.
    OutputCase{"inputInterfaceBit0", 0x000000000B000001, InputInterfaceEvent{1, false, 0}},
    OutputCase{"inputInterfaceBit20", 0x000000000B100000, InputInterfaceEvent{0x100000, false, 0}},
    OutputCase{"inputInterfaceMspBit0", 0x000000000C000001, InputInterfaceEvent{1, true, 0}},
    OutputCase{"inputInterfaceMspBit19", 0x000000000C080000, InputInterfaceEvent{0x80000, true, 0}},
    OutputCase{"neuronValue", 0x000003E80D2BFFFE, NeuronValue{21, true, -2, 1000}},
    OutputCase{"neuronValueTagFiveBits", 0x000000000DC00001, NeuronValue{0, false, 1, 0}},
    OutputCase{"biasValue", 0x000000010E0A8000, BiasValue{5, false, -32768, 1}},
    OutputCase{"weightValue", 0x000000040F015780, WeightValue{0xAB, true, -128, 4}},
    OutputCase{"weightValueHighBitsIgnored", 0x000000000FFE007F, WeightValue{0, false, 127, 0}},
};

// The case name becomes part of the test name, so names have to be unique within a table and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(MonitorWords, OutputWordTest, testing::ValuesIn(monitorWords),
                         [](const auto& info) { return std::string(info.param.name); });

// Payloads of these monitor words in any mix: runs as a chip sends them
// (mostly spikes, in runs of 1 to 64) or every word drawn at random, split into
// two payloads at a random point. Whichever way each block takes, every word
// comes out as its case says.
TEST(DecodeWordsTest, AnyMixOfMonitorWordsDecodesToTheirRecords) {
  // The seed goes into the failure message, so a failing mix can be built again from it.
  for (unsigned seed = 1; seed <= 40; ++seed) {
    // The predicate tells mixOf which cases are spikes: a shift binds tighter than &, so it
    // compares the kind, and kinds below 9 are spikes.
    const std::vector<const OutputCase*> chosen = testing_words::mixOf(
        monitorWords, [](const OutputCase& c) { return (c.word >> 24 & 0xF) < 9; }, seed, 2000);
    std::vector<std::uint64_t> words;
    for (const OutputCase* c : chosen) words.push_back(c->word);
    const std::vector<std::uint8_t> payload = bytesOf(words);
    // The split falls on a word boundary and before the last word's end, so the second payload has
    // at least one word. With 2000 words chosen, seed 1 gives 7919 % 2000 = 1919, which is byte
    // 15352.
    const std::size_t split = 8 * (seed * 7919 % chosen.size());
    std::vector<OutputEvent> events;
    decodeWords(payload.data(), split, 8, decodeOutputEvent, events);
    // Appends to the same vector, so the records of both payloads must line up with chosen as if
    // there had been one payload.
    decodeWords(payload.data() + split, payload.size() - split, 8, decodeOutputEvent, events);
    // An ASSERT, since the loop below indexes events by the positions of chosen.
    ASSERT_EQ(events.size(), chosen.size());
    for (std::size_t k = 0; k < chosen.size(); ++k) {
      ASSERT_EQ(events[k], chosen[k]->expected)
          << "seed " << seed << ", word " << k << " " << chosen[k]->name;
    }
  }
}

// Words whose bits outside the kind are all set, or that set one field alone:
// each field is read from exactly its bits.
INSTANTIATE_TEST_SUITE_P(
    FieldBoundaries, OutputWordTest,
    testing::Values(
        OutputCase{"spikeAllOnes", 0xFFFFFFFFF8FFFFFF, Spike{8, 1023, 63, 63, 0xFFFFFFFF}},
        OutputCase{"sensorAllOnes", 0xFFFFFFFFFAFFFFFF, DvsEvent{true, 127, 127, 10, 0xFFFFFFFF}},
        OutputCase{"inputInterfaceAllOnes", 0x00000000FBFFFFFF, InputInterfaceEvent{0x1FFFFF, false, 0}},
        OutputCase{"inputInterfaceMspAllOnes", 0x00000000FCFFFFFF, InputInterfaceEvent{0xFFFFF, true, 0}},
        OutputCase{"neuronAllOnes", 0x00000001FDFFFFFF, NeuronValue{31, true, -1, 1}},
        OutputCase{"neuronTagAlone", 0x000000000D3E0000, NeuronValue{31, false, 0, 0}},
        OutputCase{"neuronKillAlone", 0x000000000D010000, NeuronValue{0, true, 0, 0}},
        OutputCase{"biasAllOnes", 0x00000002FEFFFFFF, BiasValue{31, true, -1, 2}},
        OutputCase{"biasTagAlone", 0x000000000E3E0000, BiasValue{31, false, 0, 0}},
        OutputCase{"biasKillAlone", 0x000000000E010000, BiasValue{0, true, 0, 0}},
        OutputCase{"weightAllOnes", 0x00000003FFFFFFFF, WeightValue{255, true, -1, 3}},
        OutputCase{"weightValueAlone", 0x000000000F0000FF, WeightValue{0, false, -1, 0}},
        OutputCase{"weightKillAlone", 0x000000000F000100, WeightValue{0, true, 0, 0}},
        OutputCase{"weightTagAlone", 0x000000000F01FE00, WeightValue{255, false, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each case carries its decoder, because an answer word has no kind of its own to select the
// record: the same bits mean different things to different decoders.
struct AnswerCase {
  const char* name;
  OutputEvent (*decode)(std::uint64_t);
  std::uint64_t word;
  OutputEvent expected;
};

class AnswerWordTest : public testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerWordTest, DecodesItsFields) {
  EXPECT_EQ(GetParam().decode(GetParam().word), GetParam().expected);
}

// A payload of 8-byte words read by another decoder than the monitor
// stream's is that decoder's, not the monitor stream's way.
TEST_P(AnswerWordTest, DecodesItsFieldsInAPayloadOfEightByteWords) {
  const std::vector<std::uint8_t> payload = bytesOf({GetParam().word});
  std::vector<OutputEvent> events;
  // decodeWords must look at the decoder as well as at the width. If eight bytes alone meant the
  // monitor stream, the register word 0x016E0041 would come out as a spike of layer 1.
  decodeWords(payload.data(), payload.size(), 8, GetParam().decode, events);
  EXPECT_EQ(events, std::vector<OutputEvent>{GetParam().expected});
}

// The record of the word 0xAAAAAEDABC5. Its lowest four bits are layer 5 and the next thirteen the
// address 0x1ABC; bits 17-19 give 6, bits 20-21 give 2 and bits 22-23 give 3. Bit 24 is skipped.
// Bits 25-33 are 0x155, bits 34-42 are 0x0AA and bits 43-44 are 1. The alternating pattern would
// show a field read one bit off.
BistValue bist() {
  BistValue value;
  value.layer = 5;
  value.address = 0x1ABC;
  value.block = 6;
  value.wordPart = 2;
  value.type = 3;
  value.expected = 0x155;
  value.data = 0x0AA;
  value.errorCode = 1;
  return value;
}

// In the register word 0x016E0041, bits 0-8 are the data 0x41, bits 16-21 the index 46 and bits
// 22-25 the layer 5. The memory word has its address in bits 9-21 instead. In the probe word
// 0x1F5, bits 0-4 are the value 21 and bits 5-8 the core 15. The cases named for ignored bits set
// bits outside every field and expect zeros.
INSTANTIATE_TEST_SUITE_P(
    PacketKinds, AnswerWordTest,
    testing::Values(
        AnswerCase{"register", decodeRegisterValueEvent, 0x016E0041, RegisterValue{5, 46, 0x41, 0}},
        // Only bits 0-8 carry the data.
        AnswerCase{"registerData1FF", decodeRegisterValueEvent, 0x000001FF, RegisterValue{0, 0, 511, 0}},
        AnswerCase{"registerDataFFFF", decodeRegisterValueEvent, 0x0000FFFF, RegisterValue{0, 0, 511, 0}},
        AnswerCase{"registerHighBitsIgnored", decodeRegisterValueEvent, 0xFC00FE00,
                   RegisterValue{0, 0, 0, 0}},
        AnswerCase{"memory", decodeMemoryValueEvent, 0x023FFFFF, MemoryValue{8, 0x1FFF, 0x1FF, 0}},
        AnswerCase{"memoryHighBitsIgnored", decodeMemoryValueEvent, 0xFC000000, MemoryValue{0, 0, 0, 0}},
        AnswerCase{"bist", decodeBistValueEvent, 0xAAAAAEDABC5, bist()},
        AnswerCase{"bistHighBitsIgnored", decodeBistValueEvent, 0xFFFFE00001000000, BistValue{}},
        AnswerCase{"probe", decodeProbeValueEvent, 0x1F5, ProbeValue{15, 21}},
        AnswerCase{"probeHighBitsIgnored", decodeProbeValueEvent, 0xFE00, ProbeValue{0, 0}},
        AnswerCase{"readout", decodeReadoutValueEvent, 0xFFFFFFFF89ABCDEF, ReadoutValue{0x89ABCDEF}}),
    [](const auto& info) { return std::string(info.param.name); });

// Takes the fields in the order in which the word holds them, lowest bits first, so a case can set
// one of them and leave the rest zero.
BistValue bistField(std::uint8_t layer, std::uint16_t address, std::uint8_t block, std::uint8_t wordPart,
                    std::uint8_t type, std::uint16_t expected, std::uint16_t data, std::uint8_t errorCode) {
  BistValue value;
  value.layer = layer;
  value.address = address;
  value.block = block;
  value.wordPart = wordPart;
  value.type = type;
  value.expected = expected;
  value.data = data;
  value.errorCode = errorCode;
  return value;
}

// Each word fills one field with ones and nothing else. A mask too narrow lowers that field, and a
// shift that is off spills into a neighbour, which must be zero. For example, 0x1FF shifted left
// by 25 is 0x3FE000000, the expected data of a BIST word, and shifted by 34 it is 0x7FC00000000,
// the data read.
INSTANTIATE_TEST_SUITE_P(
    FieldBoundaries, AnswerWordTest,
    testing::Values(
        AnswerCase{"registerIndexAlone", decodeRegisterValueEvent, 0x003F0000, RegisterValue{0, 63, 0, 0}},
        AnswerCase{"registerLayerAlone", decodeRegisterValueEvent, 0x03C00000, RegisterValue{15, 0, 0, 0}},
        AnswerCase{"memoryAddressAlone", decodeMemoryValueEvent, 0x003FFE00, MemoryValue{0, 0x1FFF, 0, 0}},
        AnswerCase{"memoryLayerAlone", decodeMemoryValueEvent, 0x03C00000, MemoryValue{15, 0, 0, 0}},
        AnswerCase{"memoryDataAlone", decodeMemoryValueEvent, 0x000001FF, MemoryValue{0, 0, 0x1FF, 0}},
        AnswerCase{"bistLayerAlone", decodeBistValueEvent, 0xF, bistField(15, 0, 0, 0, 0, 0, 0, 0)},
        AnswerCase{"bistAddressAlone", decodeBistValueEvent, 0x1FFF0, bistField(0, 0x1FFF, 0, 0, 0, 0, 0, 0)},
        AnswerCase{"bistBlockAlone", decodeBistValueEvent, 0xE0000, bistField(0, 0, 7, 0, 0, 0, 0, 0)},
        AnswerCase{"bistWordPartAlone", decodeBistValueEvent, 0x300000, bistField(0, 0, 0, 3, 0, 0, 0, 0)},
        AnswerCase{"bistTypeAlone", decodeBistValueEvent, 0xC00000, bistField(0, 0, 0, 0, 3, 0, 0, 0)},
        AnswerCase{"bistExpectedAlone", decodeBistValueEvent, 0x3FE000000,
                   bistField(0, 0, 0, 0, 0, 0x1FF, 0, 0)},
        AnswerCase{"bistDataAlone", decodeBistValueEvent, 0x7FC00000000,
                   bistField(0, 0, 0, 0, 0, 0, 0x1FF, 0)},
        AnswerCase{"bistErrorCodeAlone", decodeBistValueEvent, 0x180000000000,
                   bistField(0, 0, 0, 0, 0, 0, 0, 3)},
        AnswerCase{"probeCoreAlone", decodeProbeValueEvent, 0x1E0, ProbeValue{15, 0}},
        AnswerCase{"probeValueAlone", decodeProbeValueEvent, 0x1F, ProbeValue{0, 31}}),
    [](const auto& info) { return std::string(info.param.name); });

// The timestamped flag is not part of the word: the caller says how to read it, and the same
// router word gives a RouterEvent without the flag and a Spike with it.
struct InputCase {
  const char* name;
  std::uint64_t word;
  bool timestamped;
  InputEvent expected;
};

class InputWordTest : public testing::TestWithParam<InputCase> {};

TEST_P(InputWordTest, DecodesToTheRecordOfItsKind) {
  EXPECT_EQ(decodeInputEvent(GetParam().word, GetParam().timestamped), GetParam().expected);
}

// Bits 38-40 holding 6 mark a router word and 7 a pixel word, where bit 14 tells a reset from a
// kill. Other words are memory words with the layer in bits 37-40. In 0x1600055FFFE, the layer is
// 11, bits 0-15 are -2, bit 16 is set and the address from bit 17 on is 42. The chip time of a
// router word is split around the kind: bit 28 alone is time 1, bit 41 alone is 1024.
INSTANTIATE_TEST_SUITE_P(
    InputWords, InputWordTest,
    testing::Values(InputCase{"resetPixel", 0x1C000004000, false, ResetSensorPixel{}},
                    InputCase{"resetPixelTimestamped", 0x1C000004000, true, ResetSensorPixel{}},
                    InputCase{"killPixel", 0x1C000003F85, false, KillSensorPixel{127, 5}},
                    InputCase{"killPixelTimestamped", 0x1C000003F85, true, KillSensorPixel{127, 5}},
                    InputCase{"router", 0x18003014389, false, RouterEvent{3, 5, 7, 9}},
                    // Chip time bits 0-9 in word bits 28-37, bits 10-31 in word bits 41-62.
                    InputCase{"timestampedRouter", 0x7FFFFFBFF3014389, true, Spike{3, 5, 7, 9, 0xFFFFFFFF}},
                    InputCase{"timestampedRouterLowTime", 0x18010014389, true, Spike{0, 5, 7, 9, 1}},
                    InputCase{"timestampedRouterHighTime", 0x38000014389, true, Spike{0, 5, 7, 9, 1024}},
                    InputCase{"writeNeuron", 0x1600055FFFE, false, WriteNeuronValue{11, 42, true, -2}},
                    InputCase{"readNeuron", 0x2FFFFE001F, false, ReadNeuronValue{1, 0x3FFFF, 31}},
                    InputCase{"writeWeight", 0x70000055FF, false, WriteWeightValue{3, 42, true, -1}},
                    InputCase{"readWeight", 0x707FFFFEFF, false, ReadWeightValue{3, 0x1FFFFF, 255}},
                    InputCase{"writeBias", 0x1807FE8001, false, WriteBiasValue{0, 0x3FF, false, -32767}},
                    InputCase{"readBias", 0xB80806001F, false, ReadBiasValue{5, 3, 31}},
                    // The memory kinds read the same with the flag set.
                    InputCase{"writeWeightTimestamped", 0x70000055FF, true,
                              WriteWeightValue{3, 42, true, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

// The reverse of InputCase without the flag, since encoding takes the event alone.
struct EncodeCase {
  const char* name;
  InputEvent event;
  std::uint64_t expected;
};

class InputEncodingTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(InputEncodingTest, GivesTheInputInterfaceWord) {
  EXPECT_EQ(encodeInputInterfaceEvent(GetParam().event), GetParam().expected);
}

// A spike is written in the monitor stream's layout, chip time in the upper half and no input
// kind, so it does not read back as a router word. In the register word, bit 60 is set, bits 16-21
// are index 11 and bits 22-25 layer 14. Events that have no input interface word, such as register
// reads, memory accesses and probe reads, encode to 0 and are not refused.
INSTANTIATE_TEST_SUITE_P(
    Alternatives, InputEncodingTest,
    testing::Values(EncodeCase{"spike", Spike{3, 5, 7, 9, 1000}, 0x000003E803014389},
                    EncodeCase{"router", RouterEvent{3, 5, 7, 9}, 0x18003014389},
                    EncodeCase{"routerWidest", RouterEvent{15, 1023, 127, 127}, 0x1800FFFFFFF},
                    EncodeCase{"killPixel", KillSensorPixel{127, 5}, 0x1C000003F85},
                    EncodeCase{"resetPixel", ResetSensorPixel{}, 0x1C000004000},
                    EncodeCase{"writeNeuron", WriteNeuronValue{11, 42, true, -2}, 0x1600055FFFE},
                    EncodeCase{"readNeuron", ReadNeuronValue{1, 0x3FFFF, 31}, 0x2FFFFE001F},
                    // A negative weight sets bits 0-7 and nothing above them.
                    EncodeCase{"writeWeightMinusOne", WriteWeightValue{0, 0, false, -1}, 0x10000000FF},
                    EncodeCase{"writeWeight", WriteWeightValue{3, 42, true, -1}, 0x70000055FF},
                    EncodeCase{"readWeight", ReadWeightValue{3, 0x1FFFFF, 255}, 0x707FFFFEFF},
                    EncodeCase{"writeBias", WriteBiasValue{0, 0x3FF, false, -32767}, 0x1807FE8001},
                    EncodeCase{"readBias", ReadBiasValue{5, 3, 31}, 0xB80806001F},
                    EncodeCase{"writeRegister", WriteRegisterValue{14, 11, 0xA9}, 0x10000000038B00A9},
                    EncodeCase{"readRegister", ReadRegisterValue{1, 2}, 0},
                    EncodeCase{"writeMemory", WriteMemoryValue{1, 2, 3}, 0},
                    EncodeCase{"readMemory", ReadMemoryValue{1, 2}, 0},
                    EncodeCase{"readProbe", ReadProbe{3}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The message is compared in full: it names the record, the field, the value and the width, so a
// caller can find the bad argument from the text alone.
struct RefusedCase {
  const char* name;
  InputEvent event;
  const char* message;
};

class RefusedEncodingTest : public testing::TestWithParam<RefusedCase> {};

// A value wider than its field would set bits of its neighbours on the chip.
TEST_P(RefusedEncodingTest, RefusesAValueWiderThanItsField) {
  // Only std::invalid_argument counts as a refusal; another exception escapes and fails the test.
  try {
    encodeInputInterfaceEvent(GetParam().event);
    FAIL() << "encoded";
  } catch (const std::invalid_argument& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

// Most values are the first that no longer fit, such as 128 for 7 bits or 262144 for 18. The layer
// of a memory word has a lower limit than its four bits: 12 shifted to bit 37 is 0x18000000000,
// which is exactly the router kind, so layers from 12 up would turn a memory word into another
// kind.
INSTANTIATE_TEST_SUITE_P(
    Fields, RefusedEncodingTest,
    testing::Values(
        RefusedCase{"routerX", RouterEvent{0, 0, 0, 128},
                    "RouterEvent x 128 does not fit in the 7 bits of its input word"},
        RefusedCase{"routerY", RouterEvent{0, 0, 128, 0},
                    "RouterEvent y 128 does not fit in the 7 bits of its input word"},
        RefusedCase{"routerFeature", RouterEvent{0, 1024, 0, 0},
                    "RouterEvent feature 1024 does not fit in the 10 bits of its input word"},
        RefusedCase{"routerLayer", RouterEvent{16, 0, 0, 0},
                    "RouterEvent layer 16 does not fit in the 4 bits of its input word"},
        RefusedCase{"spikeLayer", Spike{16, 0, 0, 0, 0},
                    "Spike layer 16 does not fit in the 4 bits of its input word"},
        RefusedCase{"killPixelY", KillSensorPixel{200, 0},
                    "KillSensorPixel y 200 does not fit in the 7 bits of its input word"},
        RefusedCase{"neuronAddress", WriteNeuronValue{0, 1u << 18, false, 0},
                    "WriteNeuronValue address 262144 does not fit in the 18 bits of its input word"},
        RefusedCase{
            "neuronLayer", WriteNeuronValue{12, 0, false, 0},
            "WriteNeuronValue layer 12 is not a layer of the input interface's memory words (0 to 11)"},
        RefusedCase{"readNeuronTag", ReadNeuronValue{0, 0, 32},
                    "ReadNeuronValue monitor_tag 32 does not fit in the 5 bits of its input word"},
        RefusedCase{"weightAddress", WriteWeightValue{0, 1u << 21, false, 0},
                    "WriteWeightValue address 2097152 does not fit in the 21 bits of its input word"},
        RefusedCase{
            "readWeightLayer", ReadWeightValue{15, 0, 0},
            "ReadWeightValue layer 15 is not a layer of the input interface's memory words (0 to 11)"},
        RefusedCase{"biasAddress", WriteBiasValue{0, 1024, false, 0},
                    "WriteBiasValue address 1024 does not fit in the 10 bits of its input word"},
        RefusedCase{"readBiasTag", ReadBiasValue{0, 0, 32},
                    "ReadBiasValue monitor_tag 32 does not fit in the 5 bits of its input word"},
        RefusedCase{"registerIndex", WriteRegisterValue{0, 64, 0},
                    "WriteRegisterValue index 64 does not fit in the 6 bits of its input word"}),
    [](const auto& info) { return std::string(info.param.name); });

// wordBytes and decode are given apart, because the width belongs to the packet and the decoder
// only ever sees a 64-bit word with the missing upper bytes as zero.
struct PayloadCase {
  const char* name;
  std::vector<std::uint8_t> payload;
  std::size_t wordBytes;
  OutputEvent (*decode)(std::uint64_t);
  std::vector<OutputEvent> expected;
};

class PayloadTest : public testing::TestWithParam<PayloadCase> {};

TEST_P(PayloadTest, DecodesWholeWordsOnly) {
  const auto& c = GetParam();
  // A copy of exactly the payload, so that a read past it is caught by the
  // sanitizer builds.
  const std::vector<std::uint8_t> payload = c.payload;
  // The vector starts with a record in it, which must still be in front afterwards: decodeWords
  // appends and does not clear.
  std::vector<OutputEvent> events{ReadoutValue{77}};
  decodeWords(payload.data(), payload.size(), c.wordBytes, c.decode, events);
  std::vector<OutputEvent> expected{ReadoutValue{77}};
  expected.insert(expected.end(), c.expected.begin(), c.expected.end());
  EXPECT_EQ(events, expected);
}

// Bytes left after the last whole word give no event and no error: 12 bytes at width 8 leave 4, 8
// bytes at width 6 leave 2, and 3 bytes at width 8 give nothing at all. A BIST word is read from
// exactly six bytes, so the 0xFF bytes after it must not leak into its fields.
INSTANTIATE_TEST_SUITE_P(
    Payloads, PayloadTest,
    testing::Values(
        // Twelve bytes are one monitor word and a remnant, not two events.
        PayloadCase{"monitorWordAndRemnant",
                    {0x89, 0x43, 0x01, 0x03, 0xE8, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
                    8,
                    decodeOutputEvent,
                    {Spike{3, 5, 7, 9, 1000}}},
        PayloadCase{"threeBytes", {0x01, 0x02, 0x03}, 8, decodeOutputEvent, {}},
        // Every byte of a monitor word counts, the eighth included: the
        // second word's chip time has its top byte set.
        PayloadCase{"twoMonitorWords",
                    {0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,  //
                     0x82, 0x41, 0x00, 0x09, 0x00, 0x00, 0x00, 0x01},
                    8,
                    decodeOutputEvent,
                    {Spike{0, 0, 0, 0, 5}, DvsEvent{true, 3, 2, 9, 0x01000000}}},
        // A spike's fields alone at their edges; bits 6 and 13 belong
        // to no field of a spike and are ignored.
        PayloadCase{"spikeFieldsAlone",
                    {0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                     0x80, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                     0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                     0x00, 0x00, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00,  //
                     0x40, 0x20, 0x00, 0x08, 0x01, 0x00, 0x00, 0x80,  //
                     0xBF, 0xDF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00},
                    8,
                    decodeOutputEvent,
                    {Spike{0, 0, 0, 63, 0}, Spike{0, 0, 63, 0, 0}, Spike{0, 1, 0, 0, 0},
                     Spike{0, 768, 0, 0, 0}, Spike{8, 0, 0, 0, 0x80000001}, Spike{0, 1023, 63, 63, 0}}},
        // Monitor words of four bytes are read four bytes at a time, not as
        // the eight of the monitor stream.
        PayloadCase{"fourByteMonitorWords",
                    {0x89, 0x43, 0x01, 0x03, 0x00, 0x00, 0x00, 0x0A},
                    4,
                    decodeOutputEvent,
                    {Spike{3, 5, 7, 9, 0}, DvsEvent{false, 0, 0, 10, 0}}},
        PayloadCase{"twoBistWords",
                    {0xC5, 0xAB, 0xED, 0xAA, 0xAA, 0x0A, 0, 0, 0, 0, 0, 0},
                    6,
                    decodeBistValueEvent,
                    {bist(), BistValue{}}},
        PayloadCase{"bistRemnant",
                    {0xC5, 0xAB, 0xED, 0xAA, 0xAA, 0x0A, 0xFF, 0xFF},
                    6,
                    decodeBistValueEvent,
                    {bist()}},
        PayloadCase{"twoReadoutWords",
                    {0xEF, 0xCD, 0xAB, 0x89, 0x01, 0x00, 0x00, 0x00},
                    4,
                    decodeReadoutValueEvent,
                    {ReadoutValue{0x89ABCDEF}, ReadoutValue{1}}},
        PayloadCase{"registerWordAndRemnant",
                    {0x41, 0x00, 0x6E, 0x01, 0xFF, 0xFF},
                    4,
                    decodeRegisterValueEvent,
                    {RegisterValue{5, 46, 0x41, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Appending payload after payload moves the records a bounded number of times,
// and the room stays within twice the records held: a vector that fills up
// doubles, as the tarsk2b entries do.
TEST(PayloadTest, AFullVectorDoubles) {
  // 24 zero bytes are three words, each a spike with all fields zero.
  const std::vector<std::uint8_t> threeWords(24, 0);
  std::vector<OutputEvent> events;
  decodeWords(threeWords.data(), threeWords.size(), 8, decodeOutputEvent, events);
  // An empty vector gets exactly the room its first payload needs.
  EXPECT_EQ(events.capacity(), 3u);
  decodeWords(threeWords.data(), 8, 8, decodeOutputEvent, events);
  EXPECT_EQ(events.size(), 4u);
  // The fourth record does not fit in three places, so the room doubles to 6. Reserving just what
  // each payload needs would give 4 here and move all records again at every payload.
  EXPECT_EQ(events.capacity(), 6u);
}

// A caller that made room for a payload's records has them appended in place:
// the records already held are not moved, the room is not grown.
TEST(PayloadTest, AVectorWithRoomForThePayloadKeepsItsRecordsInPlace) {
  const std::vector<std::uint8_t> threeWords = bytesOf({0x0000000500000000, 0x000003E803014389, 0});
  std::vector<OutputEvent> events{ReadoutValue{77}};
  // Room for the record already held and the three to come, so the append fits exactly.
  events.reserve(4);
  // The address is kept to compare afterwards: a vector that had reallocated would hold its
  // records elsewhere, even with an equal capacity.
  const OutputEvent* held = events.data();
  decodeWords(threeWords.data(), threeWords.size(), 8, decodeOutputEvent, events);
  EXPECT_EQ(events.data(), held);
  EXPECT_EQ(events.capacity(), 4u);
  EXPECT_EQ(events, (std::vector<OutputEvent>{ReadoutValue{77}, Spike{0, 0, 0, 0, 5}, Spike{3, 5, 7, 9, 1000},
                                              Spike{0, 0, 0, 0, 0}}));
}

// A word of no bytes would never get through the payload, and nine bytes do not fit in the 64 bits
// a decoder takes. The payload is long enough for either width, so the refusal comes from the
// width alone.
TEST(PayloadTest, RefusesAWordWidthOutsideOneToEightBytes) {
  const std::uint8_t payload[16]{};
  std::vector<OutputEvent> events;
  EXPECT_THROW(decodeWords(payload, sizeof payload, 0, decodeOutputEvent, events), std::invalid_argument);
  EXPECT_THROW(decodeWords(payload, sizeof payload, 9, decodeOutputEvent, events), std::invalid_argument);
  // Refused before anything is decoded, so the caller's vector is untouched.
  EXPECT_TRUE(events.empty());
}

TEST(EventRecordTest, DefaultsAreZeroButTheSensorEventLayer) {
  // The one default that is not zero; code that builds a DvsEvent without naming a layer gets
  // layer 1.
  EXPECT_EQ(DvsEvent{}.layer, 1);
  EXPECT_EQ(Spike{}, (Spike{0, 0, 0, 0, 0}));
  // The record has no fields, so any two are equal; this also keeps its comparison compiling,
  // which the variant's own equality needs.
  EXPECT_EQ(ResetSensorPixel{}, ResetSensorPixel{});
}

// The chip time is compared although tarsk does not reflect it.
TEST(EventRecordTest, EqualityComparesTheUnreflectedTimestamp) {
  // Each pair differs in the chip time alone, so an equality that left it out would make the
  // records equal and fail here. The decoding tests rely on this to check chip times at all.
  EXPECT_NE((NeuronValue{1, false, 2, 10}), (NeuronValue{1, false, 2, 11}));
  EXPECT_NE((DvsEvent{true, 1, 2, 9, 10}), (DvsEvent{true, 1, 2, 9, 11}));
}

}  // namespace
}  // namespace tarsk::event
