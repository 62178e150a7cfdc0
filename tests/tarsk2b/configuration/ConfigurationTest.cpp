/*
 * Checks configuration records on their own and as a whole: default values, binary bytes,
 * equality, shape functions, type names and JSON keys. Binary and JSON forms both follow the
 * reflection tables, so a reordered member shows up in the byte strings and in the key lists
 * alike. The debug filter record is the exception that recurs: it is in the struct but not in the
 * table, so it is neither saved nor loaded nor compared. Equality also skips other fields, which
 * is why some tests check a field separately after comparing whole configurations.
 */
#include <gtest/gtest.h>

#include <string>

#include "ruvex/Serialization.h"
#include "ruvex/json/JsonState.h"
#include "support/BinaryForm.h"
#include "support/Hex.h"
#include "tarsk2b/configuration/TarskConfiguration.h"
#include "util/Vec2Archive.h"
#include "util/tensor/ArrayArchive.h"

using testsupport::hex;
using testsupport::operator+;

namespace tarsk2b::configuration {
namespace {

// Appends the bytes the given number of times; zero gives an empty result. It stands in for an
// array's form, which is its elements one after another with no count.
ruvex::Bytes repeat(const ruvex::Bytes& bytes, int times) {
  ruvex::Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

// The keys of the object under "value0", in the order they are written.
std::string keysOf(const std::string& json) {
  std::string keys;
  // Depth 1 is the outer object that holds value0 and depth 2 is the record itself, so value0 and
  // the keys of nested records are skipped. Square brackets do not count, which leaves objects
  // inside an array at depth 3. The scan relies on the record having no string values of its own,
  // as their text would be taken for keys.
  std::size_t depth = 0;
  for (std::size_t k = 0; k < json.size(); ++k) {
    if (json[k] == '{') ++depth;
    if (json[k] == '}') --depth;
    if (json[k] == '"' && depth == 2) {
      const std::size_t close = json.find('"', k + 1);
      keys += json.substr(k + 1, close - k - 1) + " ";
      // Jumps to the closing quote so that it is not taken for the start of another key.
      k = close;
    }
  }
  return keys;
}

TEST(ConfigurationBinaryFormTest, DefaultRecords) {
  EXPECT_EQ(ruvex::serializeToBuffer(IOShape{}), hex("01 00 01 01"));
  EXPECT_EQ(ruvex::serializeToBuffer(CnnLayerDestination{}), hex("00 00 00 00 01"));
  // Padding (2), stride (2), kernel size (1) and two shapes of 4 bytes each make 13 bytes, with
  // each feature count taking two.
  EXPECT_EQ(ruvex::serializeToBuffer(CnnLayerDimensions{}), hex("00 00 01 01 01 01 00 01 01 01 00 01 01"));
  EXPECT_EQ(ruvex::serializeToBuffer(DvsLayerDestination{}), hex("00 00"));
  EXPECT_EQ(ruvex::serializeToBuffer(DvsLayerConfig{}),
            hex("00 00 00 00 00 00 00 00 01 01 00 00 01 01 7F 7F 00 00 01"));
  EXPECT_EQ(ruvex::serializeToBuffer(DvsFilterConfig{}), hex("01 05 00 01 01"));
  EXPECT_EQ(ruvex::serializeToBuffer(ReadoutConfig{}), hex("00 00 00 01 00 00 00"));
  // Three flags, then three timing triples for kernel, leak and neuron, whose defaults differ from
  // one another.
  EXPECT_EQ(ruvex::serializeToBuffer(CnnLayerFactoryConfig{}), hex("00 00 00 20 10 01 10 20 01 10 00 01"));
  EXPECT_EQ(ruvex::serializeToBuffer(NeuronConfig{}), hex("04 07"));
  // The parts are 7 sensor bytes, 2 interface bytes, 9 * 7 layer bytes and one readout flag, 73 in
  // all. Nothing stands for the filter.
  EXPECT_EQ(ruvex::serializeToBuffer(DebugConfig{}),
            hex("00 00 01 00 01 00 00  00 00") + repeat(hex("00 00 00 00 01 01 01"), 9) + hex("00"));
}

TEST(ConfigurationBinaryFormTest, FactoryConfigIs163BytesEndingInItsScalarsAndSensorParts) {
  const auto bytes = ruvex::serializeToBuffer(FactoryConfig{});
  ASSERT_EQ(bytes.size(), 163u);
  // Nine layers of 12 bytes and sixteen neuron records of 2 take 140 bytes, leaving 23: nine
  // scalars, ten sensor bytes and four filter bytes.
  EXPECT_EQ(ruvex::Bytes(bytes.end() - 23, bytes.end()),
            hex("10 00 00 06 02 01 01 01 00 00 03 08 0B 02 02 00 3C 3C 3C 10 01 10 00"));
}

TEST(ConfigurationBinaryFormTest, DvsLayerWritesMonitorSensorEnableFirstAndDestinationLayerFirst) {
  DvsLayerConfig dvs;
  dvs.monitorSensorEnable = true;
  dvs.destinations[1] = {true, 5};
  const auto bytes = ruvex::serializeToBuffer(dvs);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 0);
  // Two monitor flags and the first destination fill bytes 0 to 3, so the second destination
  // starts at 4 with its layer, followed by its enable flag.
  EXPECT_EQ(bytes[4], 5);
  EXPECT_EQ(bytes[5], 1);
}

TEST(ConfigurationBinaryFormTest, CnnLayerStartsWithItsThirtyFixedBytes) {
  CnnLayerConfig layer;
  layer.thresholdHigh = 0x1234;
  layer.monitorEnable = true;
  const auto bytes = ruvex::serializeToBuffer(layer);
  // The 30 bytes are two destinations (10), two flags, two thresholds (4), the monitor flag and
  // the dimensions (13). The tensors start right after them.
  EXPECT_EQ(
      ruvex::Bytes(bytes.begin(), bytes.begin() + 30),
      hex("00 00 00 00 01  00 00 00 00 01  00 00 34 12 00 00 01  00 00 01 01 01 01 00 01 01 01 00 01 01"));
}

TEST(ConfigurationBinaryFormTest, WholeConfigurationComesBackEqualWithTheDefaultFilterMonitor) {
  TarskConfiguration config;
  config.cnnLayers[4].weights = util::tensor::Array<signed char, 4>(2, 1, 3, 3);
  config.cnnLayers[4].weights.values[5] = -7;
  config.dvsLayer.cut = {100, 90};
  config.debugConfig.filter = {true, 3};
  const auto back = testsupport::fromBinaryForm<TarskConfiguration>(ruvex::serializeToBuffer(config));
  // Holds although the filter monitor was lost on the way, because equality ignores it; the last
  // check of this test looks at that record directly.
  EXPECT_TRUE(back == config);
  EXPECT_EQ(back.cnnLayers[4].weights.values[5], -7);
  EXPECT_TRUE((back.debugConfig.filter == DvsFilterDebugConfig{false, 10}));
}

TEST(ConfigurationDefaultsTest, RecordsAloneEqualThoseInsideTheWholeConfiguration) {
  const TarskConfiguration config;
  EXPECT_TRUE(FactoryConfig{} == config.factoryConfig);
  EXPECT_TRUE(DebugConfig{} == config.debugConfig);
  EXPECT_TRUE((TimingControlSRAM{} == TimingControlSRAM{0, 0, 0}));
  // A timing record on its own defaults to zeros, but the layer's factory record gives its members
  // other starting values, so the two must not be treated as interchangeable.
  EXPECT_TRUE((config.factoryConfig.cnnLayers[0].kernel == TimingControlSRAM{32, 16, 1}));
  EXPECT_TRUE((config.debugConfig.filter == DvsFilterDebugConfig{false, 10}));
  const CnnLayerConfig& layer = config.cnnLayers[8];
  EXPECT_EQ(layer.weights.dimensions, (util::tensor::Extents<4>{1, 1, 1, 1}));
  EXPECT_EQ(layer.neuronsValueKillBit.values, std::vector<bool>{false});
  EXPECT_EQ(layer.destinations[1].pooling, 1);
  EXPECT_TRUE(config.dvsLayer.onChannel && config.dvsLayer.offChannel && config.dvsLayer.passSensorEvents);
  EXPECT_TRUE(config.readout.lowPassFilter32Not16);
}

// Equality leaves out the monitor switch, the three kill masks and the filter monitor, so it
// cannot be used to find out whether one of these has changed.
TEST(ConfigurationEqualityTest, MonitorSwitchKillMasksAndFilterMonitorTakeNoPart) {
  TarskConfiguration a, b;
  b.cnnLayers[3].monitorEnable = true;
  b.cnnLayers[3].weightsKillBit.values[0] = true;
  b.cnnLayers[3].biasesKillBit.values[0] = true;
  b.cnnLayers[3].neuronsValueKillBit.values[0] = true;
  b.debugConfig.filter.monitorTag = 3;
  EXPECT_TRUE(a == b);
  b.cnnLayers[3].weights.values[0] = 1;
  EXPECT_TRUE(a != b);
  // Starting again from a before each change leaves exactly one difference, so each comparison
  // tests one field.
  b = a;
  b.cnnLayers[3].weights = util::tensor::Array<signed char, 4>(1, 1, 1, 2);
  EXPECT_FALSE(a == b);
  b = a;
  b.factoryConfig.neurons[15].resetDelay = 1;
  EXPECT_FALSE(a == b);
}

TEST(CnnLayerDimensionsTest, ShapeFunctions) {
  CnnLayerDimensions d;
  EXPECT_EQ(d.getWeightsArrayDimensions(), (std::array<std::uint64_t, 4>{1, 1, 1, 1}));
  EXPECT_EQ(d.getBiasesArrayDimensions(), (std::array<std::uint64_t, 1>{1}));
  EXPECT_EQ(d.getNeuronStatesArrayDimensions(), (std::array<std::uint64_t, 3>{1, 1, 1}));
  d.inputShape.featureCount = 2;
  // The functions read the stored shapes and do not work out an output size: the padding set below
  // has no effect on any result. Weights come out as output features, input features and the
  // kernel size twice, here 16, 2, 3, 3.
  d.outputShape = {16, {32, 24}};
  d.kernelSize = 3;
  d.padding = {1, 1};
  EXPECT_EQ(d.getWeightsArrayDimensions(), (std::array<std::uint64_t, 4>{16, 2, 3, 3}));
  EXPECT_EQ(d.getBiasesArrayDimensions(), (std::array<std::uint64_t, 1>{16}));
  EXPECT_EQ(d.getNeuronStatesArrayDimensions(), (std::array<std::uint64_t, 3>{16, 32, 24}));
  const auto& methods = ruvex::MetaFunctionHolder<CnnLayerDimensions>::memberFuncs;
  EXPECT_STREQ(std::get<0>(methods).name, "getWeightsArrayDimensions");
  EXPECT_STREQ(std::get<2>(methods).name, "getNeuronStatesArrayDimensions");
}

TEST(ConfigurationTypeNameTest, QualifiedNamesOfRecordsAndArrays) {
  EXPECT_EQ(typeName<IOShape>(), "tarsk2b::configuration::IOShape");
  EXPECT_EQ(typeName<FactoryConfig>(), "tarsk2b::configuration::FactoryConfig");
  EXPECT_EQ((typeName<std::array<CnnLayerConfig, 9>>()), "std::array<tarsk2b::configuration::CnnLayerConfig, 9>");
  EXPECT_EQ((typeName<std::array<NeuronConfig, 16>>()), "std::array<tarsk2b::configuration::NeuronConfig, 16>");
}

TEST(ConfigurationJsonTest, KeysAreReflectionNamesInReflectionOrder) {
  // Each key is followed by a space, including the last, so the expected texts end in one.
  EXPECT_EQ(keysOf(ruvex::saveStateToJSON(DebugConfig{})), "dvs inputInterface cnnLayersConfig readout ");
  EXPECT_EQ(
      keysOf(ruvex::saveStateToJSON(FactoryConfig{})),
      "cnnLayers neurons outDataRequestDelay monitorInputEnable s2pMonitorEnable delayHandshakeToDecoder "
      "decoderDelay outNumChannels concatEnable ioPinPullDownEnable ioTestPinPullDownEnable dvs filter ");
  EXPECT_EQ(keysOf(ruvex::saveStateToJSON(DvsFilterConfig{})), "filterBypass threashold filterSize ");
  EXPECT_EQ(
      keysOf(ruvex::saveStateToJSON(CnnLayerConfig{})),
      "destinations returnToZero leakEnable thresholdHigh thresholdLow monitorEnable dimensions weights "
      "weightsKillBit biases biasesKillBit neuronsInitialValue neuronsValueKillBit ");
  EXPECT_EQ(keysOf(ruvex::saveStateToJSON(TarskConfiguration{})),
            "cnnLayers dvsLayer dvsFilter readout factoryConfig debugConfig ");
}

TEST(ConfigurationJsonTest, UnreflectedFilterMonitorKeepsItsValueOnLoad) {
  DebugConfig debug;
  std::string json = ruvex::saveStateToJSON(DebugConfig{});
  // Adds a filter entry in front of the first real key, with a trailing comma so that the text
  // stays valid JSON. Loading ignores the unknown entry, so the record keeps {false, 10}.
  json.insert(json.find("\"dvs\""), "\"filter\": {\"monitorEnable\": true, \"monitorTag\": 3},\n");
  ruvex::loadStateFromJSON(debug, json);
  EXPECT_TRUE((debug.filter == DvsFilterDebugConfig{false, 10}));
}

TEST(ConfigurationJsonTest, MisspeltThresholdKeyIsMissing) {
  DvsFilterConfig filter;
  // The table's key is threashold, so the ordinary spelling counts as an absent member and loading
  // throws instead of keeping the default. The other keys are correct, which leaves this one as
  // the cause.
  EXPECT_THROW(
      ruvex::loadStateFromJSON(
          filter, R"({"value0": {"filterBypass": true, "threshold": 5, "filterSize": {"x": 1, "y": 1}}})"),
      std::exception);
}

}  // namespace
}  // namespace tarsk2b::configuration
