// The binary and JSON forms of the helvo1 records as they travel in call
// arguments and results. The golden values are written out from the record
// tables; the sizes of the whole configuration and the per-record layouts
// must both hold.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helvo1/FpgaModules.h"
#include "helvo1/Helvo1Configuration.h"
#include "helvo1/Helvo1Events.h"
#include "ruvex/Serialization.h"
#include "ruvex/json/JsonState.h"
#include "support/BinaryForm.h"
#include "support/Hex.h"

using testsupport::hex;
using testsupport::operator+;

namespace helvo1 {
namespace {

// Serializes helvo1 records and compares the bytes or JSON text with literals, then reads some of
// them back. Binary fields follow one another in reflection order without names or padding, with
// numbers in little-endian order. Vectors, maps and strings start with an eight-byte count, fixed
// arrays have none, and a variant starts with a four-byte index. Since nothing in the bytes marks
// a field, a change in width or order shifts all that follows, which the sizes and golden bytes
// are there to catch.
template <class T>
std::size_t encodedSize(const T& value) {
  return ruvex::serializeToBuffer(value).size();
}

TEST(Helvo1WireForm, TheDefaultConfigurationHasItsGoldenSizes) {
  const Helvo1Configuration config;
  // The sizes build on each other: 8 bytes of count plus 4 chips of 500701. A chip is 4 cores of
  // 125175 plus its id, with no count because the cores are a fixed array. A core is 256 neurons
  // of 484, the group's 1269 and two id bytes.
  EXPECT_EQ(encodedSize(config), 2002812U);
  EXPECT_EQ(encodedSize(config.chips[0]), 500701U);
  EXPECT_EQ(encodedSize(config.chips[0].cores[0]), 125175U);
  // Two one-byte ids, a two-byte neuron id, 64 synapses of 7 bytes and 4 destinations of 8 make 4
  // + 448 + 32 = 484.
  EXPECT_EQ(encodedSize(config.chips[0].cores[0].neurons[0]), 484U);
  EXPECT_EQ(encodedSize(config.chips[0].cores[0].parameterGroup), 1269U);
  EXPECT_EQ(testsupport::fromBinaryForm<Helvo1Configuration>(ruvex::serializeToBuffer(config)), config);
}

TEST(Helvo1WireForm, RecordsHaveTheirGoldenBytes) {
  EXPECT_EQ(ruvex::serializeToBuffer(Helvo1Destination{1, true, 2, 15, 1, 0, 2, 3}),
            hex("01 01 02 0F 01 00 02 03"));
  // The synapse type takes four bytes, the neuron id two and the core id one; 300 is 0x012C and so
  // appears as 2C 01.
  EXPECT_EQ(ruvex::serializeToBuffer(Helvo1Synapse{Helvo1SynType::AMPA, 300, 2}),
            hex("03 00 00 00 2C 01 02"));
  EXPECT_EQ(ruvex::serializeToBuffer(FpgaSpikeEvent{15, 513, 2, 100}), hex("0F 00 01 02 02 00 64 00"));
  // Coarse 6 comes before fine 30, or 0x1E. The type is not passed in, yet it is written as a
  // string with its own length.
  EXPECT_EQ(ruvex::serializeToBuffer(Helvo1Parameter("IF_DC_P", 6, 30)),
            hex("07 00 00 00 00 00 00 00") + testsupport::ascii("IF_DC_P") +
                hex("06 1E 01 00 00 00 00 00 00 00") + testsupport::ascii("P"));
  // With the map emptied, only its zero count and the two ids remain, which shows core 2 written
  // before chip 1.
  Helvo1ParameterGroup empty(1, 2);
  empty.paramMap.clear();
  EXPECT_EQ(ruvex::serializeToBuffer(empty), hex("00 00 00 00 00 00 00 00 02 01"));
  Helvo1Configuration none;
  none.chips.clear();
  EXPECT_EQ(ruvex::serializeToBuffer(none), hex("00 00 00 00 00 00 00 00"));
  EXPECT_TRUE(testsupport::fromBinaryForm<Helvo1Configuration>(hex("00 00 00 00 00 00 00 00")).chips.empty());
}

TEST(Helvo1WireForm, EventVectorsFollowTheReflectionOrder) {
  const std::vector<Helvo1Event> events{Spike{2, 3, 300, 0x01020304}, TimestampWrapEvent{16}};
  // Index 0 marks a Spike and 1 a wrap. After its index the spike holds the timestamp, neuron 300,
  // core 3 and chip 2, the reverse of the constructor's order.
  EXPECT_EQ(ruvex::serializeToBuffer(events),
            hex("02 00 00 00 00 00 00 00  00 00 00 00 04 03 02 01 2C 01 03 02  01 00 00 00 10 00 00 00"));
  EXPECT_EQ(testsupport::fromBinaryForm<std::vector<Helvo1Event>>(
                hex("01 00 00 00 00 00 00 00 01 00 00 00 10 00 00 00")),
            (std::vector<Helvo1Event>{TimestampWrapEvent{16}}));
  // The variant has two alternatives, so index 2 must fail instead of being read as one of them.
  EXPECT_THROW(testsupport::fromBinaryForm<std::vector<Helvo1Event>>(
                   hex("01 00 00 00 00 00 00 00 02 00 00 00 10 00 00 00")),
               std::exception);
}

// The examples of the bindings' description of the same forms.
TEST(Helvo1WireForm, ArgumentTuplesHaveTheirGoldenBytes) {
  EXPECT_EQ(ruvex::serializeToBuffer(FpgaSpikeEvent{15, 300, 2, 1000}), hex("0F 00 2C 01 02 00 E8 03"));
  EXPECT_EQ(ruvex::serializeToBuffer(std::vector<FpgaSpikeEvent>{{15, 300, 2, 1000}}),
            hex("01 00 00 00 00 00 00 00 0F 00 2C 01 02 00 E8 03"));
  EXPECT_EQ(ruvex::serializeToBuffer(std::vector<FpgaSpikeEvent>{}), hex("00 00 00 00 00 00 00 00"));
  EXPECT_EQ(ruvex::serializeToBuffer(std::vector<Helvo1Event>{Spike{1, 2, 5, 1000}}),
            hex("01 00 00 00 00 00 00 00 00 00 00 00 E8 03 00 00 05 00 02 01"));
  EXPECT_EQ(ruvex::serializeToBuffer(Helvo1Synapse{Helvo1SynType::AMPA, 300, 3}),
            hex("03 00 00 00 2C 01 03"));
  const Helvo1Configuration config;
  // Arguments follow one another with no count or tag between them, so two one-byte ids add
  // exactly 2 to the configuration's 2002812.
  const auto byCore = ruvex::serializeToBuffer(config, std::uint8_t{2}, std::uint8_t{3});
  ASSERT_EQ(byCore.size(), 2002814U);
  EXPECT_EQ(std::vector<unsigned char>(byCore.end() - 2, byCore.end()), hex("02 03"));
  const auto byGroup = ruvex::serializeToBuffer(Helvo1ParameterGroup(1, 3), std::uint8_t{0}, std::uint8_t{2});
  // The first two bytes still belong to the group, core 3 and chip 1; the two arguments come after
  // them.
  EXPECT_EQ(std::vector<unsigned char>(byGroup.end() - 4, byGroup.end()), hex("03 01 00 02"));
}

TEST(Helvo1WireForm, AShortNeuronFailsAndTwoValuesReadInTurn) {
  const auto neuron = ruvex::serializeToBuffer(Helvo1Neuron{});
  // Cutting 37 bytes removes all 32 bytes of destinations and the last 5 of the final synapse, so
  // the data ends in the middle of a record.
  EXPECT_THROW(testsupport::fromBinaryForm<Helvo1Neuron>(ruvex::Bytes(neuron.begin(), neuron.end() - 37)),
               std::exception);
  auto stream = ruvex::sstreamFromBuffer(hex("0F 00 2C 01 02 00 E8 03 01 00 05 00 00 00 07 00"));
  // Each read leaves the stream just after its 8 bytes, so the order of these two checks matters.
  EXPECT_EQ(ruvex::deserializeElement<FpgaSpikeEvent>(stream), (FpgaSpikeEvent{15, 300, 2, 1000}));
  EXPECT_EQ(ruvex::deserializeElement<FpgaSpikeEvent>(stream), (FpgaSpikeEvent{1, 5, 0, 7}));
}

TEST(Helvo1WireForm, AGroupKeepsTheFirstOfTwoEntriesUnderOneKey) {
  // Writes one map entry: the key, then the parameter, which repeats the name before its coarse
  // value, fine value and type.
  const auto parameter = [](std::uint8_t coarse) {
    return hex("07 00 00 00 00 00 00 00") + testsupport::ascii("IF_DC_P") + hex("07 00 00 00 00 00 00 00") +
           testsupport::ascii("IF_DC_P") + std::vector<unsigned char>{coarse, 0x1E} +
           hex("01 00 00 00 00 00 00 00") + testsupport::ascii("P");
  };
  const auto group = testsupport::fromBinaryForm<Helvo1ParameterGroup>(
      hex("02 00 00 00 00 00 00 00") + parameter(1) + parameter(2) + hex("03 01"));
  ASSERT_EQ(group.paramMap.size(), 1U);
  EXPECT_EQ(group.paramMap.at("IF_DC_P").coarseValue, 1);
  // The ids follow the map, so they come out right only if the dropped second entry was still read
  // to its end.
  EXPECT_EQ(group.coreId, 3);
  EXPECT_EQ(group.chipId, 1);
}

TEST(Helvo1Json, AStimulusHasItsGoldenText) {
  // A value saved without a name gets the key value0, and the layout with four-space indents is
  // part of the text compared.
  EXPECT_EQ(ruvex::saveStateToJSON(FpgaSpikeEvent{15, 300, 2, 1000}),
            "{\n    \"value0\": {\n        \"coreMask\": 15,\n        \"neuronId\": 300,\n        "
            "\"targetChip\": 2,\n"
            "        \"isi\": 1000\n    }\n}");
}

TEST(Helvo1Json, AParameterGroupIsAMapArrayAndRoundTrips) {
  const Helvo1ParameterGroup group(1, 2);
  const std::string text = ruvex::saveStateToJSON(group);
  // A map is written as an array of objects with a key each; on failure the start of the text is
  // printed.
  EXPECT_NE(text.find("\"paramMap\": [\n            {\n                \"key\": \"IF_AHTAU_N\",\n"),
            std::string::npos)
      << text.substr(0, 200);
  Helvo1ParameterGroup loaded;
  ruvex::loadStateFromJSON(loaded, text);
  EXPECT_EQ(loaded, group);
  Helvo1Neuron neuron(1, 2, 3);
  // Changes one synapse away from its default, so the round trip cannot succeed on default values
  // alone.
  neuron.synapses[5] = {Helvo1SynType::GABA_A, 9, 1};
  Helvo1Neuron back;
  ruvex::loadStateFromJSON(back, ruvex::saveStateToJSON(neuron));
  EXPECT_EQ(back, neuron);
  // A fixed array becomes an object with numbered value keys, not a JSON array as the map does.
  EXPECT_NE(ruvex::saveStateToJSON(neuron).find("\"synapses\": {\n            \"value0\": {"),
            std::string::npos);
}

}  // namespace
}  // namespace helvo1
