// The zephin configuration records: defaults, the nested-list form of the
// weight matrices, equality and the binary form.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "ruvex/Serialization.h"
#include "support/BinaryForm.h"
#include "support/Hex.h"
#include "util/tensor/ArrayArchive.h"
#include "zephin/configuration/ZephinConfiguration.h"

namespace zephin::configuration {
namespace {

using testsupport::hex;
using Rows = std::vector<std::vector<std::int8_t>>;

using WeightsAccess = util::tensor::NestedListAccess<&ReservoirConfig::weights>;

// The neuron counts come from the weight matrices and the neuron lists are separate storage, so a
// default record must have both agree at one entry per layer. Without that, a fresh configuration
// would fail its own validation.
TEST(ZephinConfigurationTest, DefaultHasOneNeuronPerLayerAndOneByOneZeroWeights) {
  const ZephinConfiguration config;
  EXPECT_EQ(config.operation_mode, OperationMode::Manual);
  EXPECT_EQ(getInputNeuronCount(config.input), 1u);
  EXPECT_EQ(getInputExpansionNeuronCount(config.input), 1u);
  EXPECT_EQ(getReservoirNeuronCount(config.reservoir), 1u);
  EXPECT_EQ(getOutputNeuronCount(config.readout), 1u);
  // Offsets are row-major strides. With a single column a step down one row is one element, hence
  // {1, 1}.
  EXPECT_EQ(config.reservoir.weights.offsets, (util::tensor::Extents<2>{1, 1}));
  EXPECT_EQ(config.reservoir.weights.values, (std::vector<std::int8_t>{0}));
  EXPECT_EQ(config.reservoir.neurons.size(), 1u);
  EXPECT_EQ(config.readout.neurons.size(), 1u);
  EXPECT_FALSE(config.debug.monitor_neuron_v_mem.has_value());
}

// The two-argument form takes the first neuron id, then the length, so NeuronRange(5, 10) covers
// ids 5 to 14. Swapping the arguments would still compile, which is why both fields are checked.
TEST(ZephinConfigurationTest, NeuronRangeDefaultsToLengthOne) {
  EXPECT_EQ(NeuronRange().neuron_id, 0);
  EXPECT_EQ(NeuronRange().length, 1);
  EXPECT_EQ(NeuronRange(5, 10).neuron_id, 5);
  EXPECT_EQ(NeuronRange(5, 10).length, 10);
}

// Setting nested rows replaces dimensions, strides and values together. The element at row r and
// column c lies at r * 2 + c here, so the 2 at row 1, column 1 ends up at index 3.
TEST(ZephinConfigurationTest, RowsSetTheWeightsAndCountsButNotTheNeuronList) {
  ReservoirConfig config;
  WeightsAccess::set(config, Rows{{1, 0}, {0, 2}, {3, 3}});
  EXPECT_EQ(config.weights.dimensions, (util::tensor::Extents<2>{3, 2}));
  EXPECT_EQ(config.weights.offsets, (util::tensor::Extents<2>{2, 1}));
  EXPECT_EQ(config.weights.values, (std::vector<std::int8_t>{1, 0, 0, 2, 3, 3}));
  EXPECT_EQ(WeightsAccess::get(config), (Rows{{1, 0}, {0, 2}, {3, 3}}));
  EXPECT_EQ(getReservoirNeuronCount(config), 3u);
  // The list keeps its default single neuron although the weights now describe three. Code that
  // sets weights this way must also resize the list before validation, which compares the two.
  EXPECT_EQ(config.neurons.size(), 1u);
}

// A refused input must not leave a half-written matrix: the rows have 2 and 1 columns, and the
// target still equals a fresh default afterwards.
TEST(ZephinConfigurationTest, RaggedRowsAreRefusedAndLeaveTheWeights) {
  ReservoirConfig config;
  try {
    WeightsAccess::set(config, Rows{{1, 2}, {3}});
    // FAIL records the failure and returns from the test, so a missing exception cannot slip
    // through as a pass.
    FAIL() << "ragged rows accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Input vector dimensions are not consistent.");
  }
  EXPECT_EQ(config.weights, ReservoirConfig().weights);
}

// The row count survives even when there is nothing to store: two empty rows give 2 by 0 and read
// back as two empty rows, while no rows at all give 0 by 0.
TEST(ZephinConfigurationTest, EmptyRowsGiveRowsWithoutColumns) {
  ReservoirConfig config;
  WeightsAccess::set(config, Rows{{}, {}});
  EXPECT_EQ(config.weights.dimensions, (util::tensor::Extents<2>{2, 0}));
  EXPECT_TRUE(config.weights.values.empty());
  EXPECT_EQ(WeightsAccess::get(config), (Rows{{}, {}}));
  WeightsAccess::set(config, Rows{});
  EXPECT_EQ(config.weights.dimensions, (util::tensor::Extents<2>{0, 0}));
}

// Neuron 0 is a legal alias target, so absence needs its own state and cannot be encoded as 0.
// Both operators are exercised, since != and == could disagree if defined separately.
TEST(ZephinConfigurationTest, AnAliasTargetOfZeroDiffersFromNone) {
  ZephinConfiguration a;
  ZephinConfiguration b;
  b.reservoir.neurons[0].alias_target = 0;
  EXPECT_NE(a, b);
  EXPECT_FALSE(a == b);
  a.reservoir.neurons[0].alias_target = 0;
  EXPECT_EQ(a, b);
}

// Strides follow from the dimensions, so they take no part in equality. Two equal records may
// therefore still differ in offsets, and validation is the place where offsets are checked.
TEST(ZephinConfigurationTest, WeightsCompareByDimensionsAndValuesNotOffsets) {
  InputConfig a;
  InputConfig b;
  b.weights.offsets = {7, 7};
  EXPECT_EQ(a, b);
  b.weights.values[0] = 1;
  EXPECT_NE(a, b);
}

// The size is pinned because adding, removing or resizing a serialized field changes the stored
// format.
TEST(ZephinConfigurationTest, DefaultBinaryFormIs258BytesAndRoundTrips) {
  const ZephinConfiguration config;
  const auto bytes = ruvex::serializeToBuffer(config);
  EXPECT_EQ(bytes.size(), 258u);
  EXPECT_EQ(testsupport::fromBinaryForm<ZephinConfiguration>(bytes), config);
}

// The last two of the six bytes are time_resolution_wrap, low byte first: 1000 is 0x03E8 and is
// written as E8 03.
TEST(ZephinConfigurationTest, BinaryFormStartsWithTheFourScalars) {
  ZephinConfiguration config;
  config.operation_mode = OperationMode::RealTime;
  config.synapse2_enable = true;
  config.time_resolution_wrap = 1000;
  const auto bytes = ruvex::serializeToBuffer(config);
  // Stops the test here on a wrong size, so that the range of six bytes below is only taken from a
  // buffer long enough.
  ASSERT_EQ(bytes.size(), 258u);
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 6), hex("02 00 01 00 E8 03"));
}

// The name becomes the suffix of the test name, so it must be unique in the list and hold only
// letters, digits or underscores.
struct RecordBytes {
  const char* name;
  std::vector<unsigned char> actual;
  std::vector<unsigned char> expected;
};

class ZephinRecordBytesTest : public testing::TestWithParam<RecordBytes> {};

TEST_P(ZephinRecordBytesTest, RecordHasItsBinaryForm) { EXPECT_EQ(GetParam().actual, GetParam().expected); }

// The negative threshold makes the sign encoding visible: -2 is stored in two's complement as FE
// FF.
ReservoirNeuron neuronWithTarget(std::uint16_t target) {
  ReservoirNeuron neuron;
  neuron.threshold = -2;
  neuron.alias_target = target;
  return neuron;
}

// An optional starts with a flag byte that is 01 when empty and 00 when a value follows. A neuron
// without a target thus takes 6 bytes, and one with target 7 takes 8, ending in 00 07 00. The four
// closing 01 bytes of the debug record are its absent monitor ranges. A one-by-one tensor is five
// 64-bit words equal to 1 and one weight byte, 41 bytes in all.
INSTANTIATE_TEST_SUITE_P(
    Records, ZephinRecordBytesTest,
    testing::Values(
        RecordBytes{"NeuronWithoutTarget", ruvex::serializeToBuffer(ReservoirNeuron{}),
                    hex("00 00 00 00 00 01")},
        RecordBytes{"NeuronWithTarget7", ruvex::serializeToBuffer(neuronWithTarget(7)),
                    hex("FE FF 00 00 00 00 07 00")},
        RecordBytes{"OutputNeuron", ruvex::serializeToBuffer(OutputNeuron{-300, 1, 2}), hex("D4 FE 01 02")},
        RecordBytes{"PresentRange", ruvex::serializeToBuffer(std::optional<NeuronRange>(NeuronRange(5, 3))),
                    hex("00 05 00 03 00")},
        RecordBytes{"AbsentRange", ruvex::serializeToBuffer(std::optional<NeuronRange>()), hex("01")},
        RecordBytes{"DefaultDebug", ruvex::serializeToBuffer(DebugConfig{}),
                    hex("00 00 0000 0000 0000 0000 00 00 00 01 01 01 01")},
        RecordBytes{"OneByOneTensor", ruvex::serializeToBuffer(defaultWeights()),
                    hex("0100000000000000 0100000000000000 0100000000000000 0100000000000000 "
                        "0100000000000000 00")}),
    [](const auto& info) { return info.param.name; });

// A default record already holds one neuron, so decoding must replace the list rather than append
// to it: three stored neurons give three, and a stored count of zero gives an empty list.
TEST(ZephinConfigurationTest, DecodedNeuronListTakesTheStoredCount) {
  ReadoutConfig config;
  config.neurons.assign(3, OutputNeuron{5, 1, 1});
  const auto decoded = testsupport::fromBinaryForm<ReadoutConfig>(ruvex::serializeToBuffer(config));
  EXPECT_EQ(decoded.neurons.size(), 3u);
  ReservoirConfig empty;
  empty.neurons.clear();
  const auto bytes = ruvex::serializeToBuffer(empty);
  EXPECT_TRUE(testsupport::fromBinaryForm<ReservoirConfig>(bytes).neurons.empty());
}

}  // namespace
}  // namespace zephin::configuration
