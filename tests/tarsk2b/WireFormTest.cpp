// The binary form of tarsk2b event batches and configurations as they travel
// in call arguments, results and member reads and writes. Every golden value
// below is written out from the record tables; the two descriptions of the
// configuration's form (whole-configuration sizes and per-record layouts) must
// both hold.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "ruvex/Serialization.h"
#include "support/BinaryForm.h"
#include "support/Hex.h"
#include "tarsk2b/configuration/TarskConfiguration.h"
#include "tarsk2b/event/InputEvents.h"
#include "tarsk2b/event/OutputEvents.h"
#include "util/Vec2Archive.h"
#include "util/tensor/ArrayArchive.h"

using testsupport::hex;
using testsupport::operator+;

namespace tarsk2b {
namespace {

using configuration::CnnLayerConfig;
using configuration::CnnLayerDestination;
using configuration::DvsFilterDebugConfig;
using configuration::DvsLayerDestination;
using configuration::IOShape;
using configuration::TarskConfiguration;
using event::InputEvent;
using event::OutputEvent;

// A configuration whose 54 tensors are all empty (no extents, no values).
TarskConfiguration withEmptyTensors() {
  TarskConfiguration config;
  // Default tensors hold one value each, which would add bytes to every size counted below.
  // Clearing six tensors in each of nine layers leaves only their framing.
  for (auto& layer : config.cnnLayers) {
    layer.weights = {};
    layer.weightsKillBit = {};
    layer.biases = {};
    layer.biasesKillBit = {};
    layer.neuronsInitialValue = {};
    layer.neuronsValueKillBit = {};
  }
  return config;
}

// Returns the text of the decoding error, or the word decoded if the bytes were accepted. A
// payload that should have been refused thus shows up as a plain string mismatch.
std::string decodeError(const ruvex::Bytes& bytes) {
  try {
    testsupport::fromBinaryForm<std::vector<InputEvent>>(bytes);
  } catch (const std::exception& error) {
    return error.what();
  }
  return "decoded";
}

TEST(EventBatchWireFormTest, OneRouterEventIsCountIndexAndFields) {
  const std::vector<InputEvent> batch{event::RouterEvent{1, 2, 3, 4}};
  const auto bytes = ruvex::serializeToBuffer(batch);
  // An 8-byte count, a 4-byte variant index of 0, then layer, a 2-byte feature, y and x, with no
  // padding in between: 8 + 4 + 5 = 17 bytes. Multi-byte numbers go least significant byte first.
  EXPECT_EQ(bytes, hex("01 00 00 00 00 00 00 00  00 00 00 00  01  02 00  03  04"));
  EXPECT_EQ(bytes.size(), 17u);
  EXPECT_TRUE(testsupport::fromBinaryForm<std::vector<InputEvent>>(bytes) == batch);
}

TEST(EventBatchWireFormTest, SizesOfSpikeAndSensorEventsInBothVariants) {
  const auto spike = ruvex::serializeToBuffer(std::vector<OutputEvent>{event::Spike{}});
  // The 9 bytes of a spike are layer (1), feature (2), y (1), x (1) and timestamp (4).
  EXPECT_EQ(spike.size(), 8u + 4 + 9);
  const auto output =
      ruvex::serializeToBuffer(std::vector<OutputEvent>{event::DvsEvent{true, 2, 3, 0x01020304}});
  const auto input =
      ruvex::serializeToBuffer(std::vector<InputEvent>{event::DvsEvent{true, 2, 3, 0x01020304}});
  EXPECT_EQ(output, hex("01 00 00 00 00 00 00 00  01 00 00 00  01 02 03 04 03 02 01"));
  // Equal only because DvsEvent has index 1 in both variants; moving it in either one breaks this.
  EXPECT_EQ(input, output);
}

TEST(EventBatchWireFormTest, EmptyBatchIsEightZeroBytes) {
  const auto bytes = ruvex::serializeToBuffer(std::vector<OutputEvent>{});
  EXPECT_EQ(bytes, hex("00 00 00 00 00 00 00 00"));
  EXPECT_TRUE(testsupport::fromBinaryForm<std::vector<OutputEvent>>(bytes).empty());
}

// The payload is written as hex text and the error is the complete message, so a change in its
// wording fails the case too.
struct RefusalCase {
  const char* bytes;
  const char* error;
};

class EventBatchRefusalTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(EventBatchRefusalTest, RefusedWithTheArchiveText) {
  EXPECT_EQ(decodeError(hex(GetParam().bytes)), GetParam().error);
}

// Index 0x10 is 16, one past the last input event, while FF FF FF FF reads as -1 and gets a
// different message. In the third payload the 2-byte feature of a router event has only one byte
// left. The count in the fourth is 2^60, and at 4 bytes each that asks for 2^62 =
// 4611686018427387904 bytes.
INSTANTIATE_TEST_SUITE_P(
    Payloads, EventBatchRefusalTest,
    testing::Values(RefusalCase{"01 00 00 00 00 00 00 00  10 00 00 00  00 00",
                                "Invalid 'index' selector when deserializing std::variant"},
                    RefusalCase{"01 00 00 00 00 00 00 00  FF FF FF FF  00 00",
                                "Error traversing variant during load"},
                    RefusalCase{"01 00 00 00 00 00 00 00  00 00 00 00  01 02",
                                "Failed to read 2 bytes from input stream! Read 1"},
                    // A count the payload cannot hold (each event takes at least its 4-byte
                    // index) is refused before anything is sized.
                    RefusalCase{"00 00 00 00 00 00 00 10  00 00 00 00",
                                "Failed to read 4611686018427387904 bytes from input stream! Read 4"}));

TEST(ConfigurationWireFormTest, RecordsInReflectionOrder) {
  // The initialiser gives enable first, but the bytes follow the reflection table, so layer 3
  // comes before the flag.
  EXPECT_EQ(ruvex::serializeToBuffer(DvsLayerDestination{true, 3}), hex("03 01"));
  EXPECT_EQ(ruvex::serializeToBuffer(CnnLayerDestination{2, true, 0x0102, 4}), hex("02 01 02 01 04"));
  EXPECT_EQ(ruvex::serializeToBuffer(IOShape{258, {4, 5}}), hex("02 01 04 05"));
  const std::array<DvsLayerDestination, 2> routes{DvsLayerDestination{true, 3},
                                                  DvsLayerDestination{false, 5}};
  // A std::array has its length in its type, so the elements follow one another with no count in
  // front, unlike a vector.
  EXPECT_EQ(ruvex::serializeToBuffer(routes), hex("03 01 05 00"));
  configuration::ReadoutConfig readout;
  readout.threshold = 0x1234;
  // The single 01 after the threshold is lowPassFilter32Not16, which is on by default.
  EXPECT_EQ(ruvex::serializeToBuffer(readout), hex("34 12 00 01 00 00 00"));
}

TEST(ConfigurationWireFormTest, LayerWritesThresholdsThenMonitorThenDimensions) {
  CnnLayerConfig layer;
  layer.thresholdHigh = -1;
  layer.thresholdLow = 0;
  layer.monitorEnable = true;
  const auto bytes = ruvex::serializeToBuffer(layer);
  // Destinations (10), the two flags, thresholds -1 and 0, the monitor flag.
  EXPECT_EQ(ruvex::Bytes(bytes.begin() + 10, bytes.begin() + 17), hex("00 00 FF FF 00 00 01"));
  // Setting only the high threshold back to zero shows that bytes 12 and 13 belong to it, since
  // the low threshold was zero already.
  layer.thresholdHigh = 0;
  const auto zeroed = ruvex::serializeToBuffer(layer);
  EXPECT_EQ(ruvex::Bytes(zeroed.begin() + 12, zeroed.begin() + 17), hex("00 00 00 00 01"));
}

// The rank is fixed by the type, so extents and offsets are written as bare 8-byte numbers. Only
// the values have a count, here 2, followed by 2 bytes each: 8 + 8 + 8 + 4 = 28 bytes.
TEST(ConfigurationWireFormTest, BiasTensorOfTwoValues) {
  CnnLayerConfig layer = withEmptyTensors().cnnLayers[0];
  layer.biases.dimensions = {2};
  layer.biases.offsets = {1};
  layer.biases.values = {5, -1};
  const auto bytes = ruvex::serializeToBuffer(layer.biases);
  EXPECT_EQ(bytes,
            hex("02 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00  05 00 FF FF"));
}

TEST(ConfigurationWireFormTest, WholeConfigurationSizesAddUp) {
  // Per layer 30 fixed bytes and the framing of six empty tensors
  // (72 + 72 + 24 + 24 + 56 + 56), then a fixed tail of 19 + 5 + 7 + 163 + 73.
  const auto bytes = ruvex::serializeToBuffer(withEmptyTensors());
  EXPECT_EQ(bytes.size(), 3273u);
  // An empty tensor of rank r takes 8r bytes of extents, 8r of offsets and 8 for the value count:
  // 72 for rank 4, 24 for rank 1 and 56 for rank 3. The 537 is 9 * 30 fixed layer bytes plus the
  // tail of 267.
  EXPECT_EQ(bytes.size(), 537u + 9 * (72 + 72 + 24 + 24 + 56 + 56));
  const TarskConfiguration config = withEmptyTensors();
  EXPECT_EQ(ruvex::serializeToBuffer(config.dvsLayer).size(), 19u);
  EXPECT_EQ(ruvex::serializeToBuffer(config.dvsFilter).size(), 5u);
  EXPECT_EQ(ruvex::serializeToBuffer(config.readout).size(), 7u);
  EXPECT_EQ(ruvex::serializeToBuffer(config.factoryConfig).size(), 163u);
  EXPECT_EQ(ruvex::serializeToBuffer(config.debugConfig).size(), 73u);
  EXPECT_EQ(ruvex::serializeToBuffer(config.cnnLayers[0]).size(), 30u + 304);
}

TEST(ConfigurationWireFormTest, ArgumentTupleIsTheConfigurationAlone) {
  const TarskConfiguration config = withEmptyTensors();
  // The tuple holds a reference, so the configuration is not copied and must outlive it. The tuple
  // itself adds no bytes.
  const std::tuple<const TarskConfiguration&> arguments{config};
  EXPECT_EQ(ruvex::serializeToBuffer(arguments), ruvex::serializeToBuffer(config));
}

TEST(ConfigurationWireFormTest, TailFollowsTheNineLayers) {
  TarskConfiguration config = withEmptyTensors();
  config.dvsLayer.monitorSensorEnable = true;
  config.debugConfig.readout.readoutScanEn = true;
  const auto bytes = ruvex::serializeToBuffer(config);
  ASSERT_EQ(bytes.size(), 3273u);
  // A layer with empty tensors takes 30 + 304 = 334 bytes, so the tail starts at byte 3006.
  const std::size_t tail = 9 * 334;
  EXPECT_EQ(bytes[tail], 1);      // monitorSensorEnable leads the DVS layer
  EXPECT_EQ(bytes[tail + 1], 0);  // monitorEnable
  EXPECT_EQ(bytes.back(), 1);     // the readout debug flag ends the form
}

// The filter record is absent from DebugConfig's reflection table, so setting it changes no byte,
// and the decoded side keeps its own default of {false, 10} instead of receiving {true, 3}.
TEST(ConfigurationWireFormTest, FilterMonitorNeverTravels) {
  TarskConfiguration config = withEmptyTensors();
  config.debugConfig.filter = DvsFilterDebugConfig{true, 3};
  const auto bytes = ruvex::serializeToBuffer(config);
  EXPECT_EQ(bytes, ruvex::serializeToBuffer(withEmptyTensors()));
  const auto back = testsupport::fromBinaryForm<TarskConfiguration>(bytes);
  EXPECT_TRUE((back.debugConfig.filter == DvsFilterDebugConfig{false, 10}));
}

TEST(ConfigurationWireFormTest, TruncatedConfigurationIsRefused) {
  auto bytes = ruvex::serializeToBuffer(withEmptyTensors());
  // The byte removed is the readout debug flag, the very last field, so everything before it still
  // decodes and the refusal has to come from the final read.
  bytes.pop_back();
  EXPECT_THROW(testsupport::fromBinaryForm<TarskConfiguration>(bytes), std::exception);
}

}  // namespace
}  // namespace tarsk2b
