/*
 * Checks the configuration validators by changing one valid default setup and comparing the report
 * text character by character. The table of cases runs the whole validation and expects every
 * message in its exact order, with the summary lines of the enclosing parts after the details. The
 * later tests call single checks directly, through a helper that collects what a check writes to
 * its stream. Those on routing build small networks in which one or two senders feed a receiver,
 * then look at feature ranges, feature counts and image sizes. A change in wording, order or
 * number of messages breaks these tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "tarsk2b/ValidateConfiguration.h"
#include "tarsk2b/configuration/Constants.h"
#include "tarsk2b/configuration/TarskConfiguration.h"

namespace tarsk2b::configuration {
namespace {

// A layer whose tensors have the shapes its geometry asks for.
CnnLayerConfig shapedLayer(std::uint16_t inFeatures, std::uint16_t outFeatures, std::uint8_t kernel,
                           util::Vec2<std::uint8_t> inSize, util::Vec2<std::uint8_t> outSize,
                           util::Vec2<std::uint8_t> padding = {0, 0},
                           util::Vec2<std::uint8_t> stride = {1, 1}) {
  // The dimensions must be filled in before any tensor is made, because each array takes its shape
  // from them. A test that edits a dimension afterwards leaves the tensors at their old shape, and
  // several cases below do so on purpose to get shape messages.
  CnnLayerConfig layer;
  layer.dimensions.inputShape = {inFeatures, inSize};
  layer.dimensions.outputShape = {outFeatures, outSize};
  layer.dimensions.kernelSize = kernel;
  layer.dimensions.padding = padding;
  layer.dimensions.stride = stride;
  layer.weights = util::tensor::Array<signed char, 4>(layer.dimensions.getWeightsArrayDimensions());
  layer.weightsKillBit = util::tensor::Array<bool, 4>(layer.dimensions.getWeightsArrayDimensions());
  layer.biases = util::tensor::Array<short, 1>(layer.dimensions.getBiasesArrayDimensions());
  layer.biasesKillBit = util::tensor::Array<bool, 1>(layer.dimensions.getBiasesArrayDimensions());
  // Neuron arrays follow the output shape in the order feature, x, y, so an output of one feature
  // and size {2, 1} asks for [1][2][1].
  layer.neuronsInitialValue =
      util::tensor::Array<short, 3>(layer.dimensions.getNeuronStatesArrayDimensions());
  layer.neuronsValueKillBit = util::tensor::Array<bool, 3>(layer.dimensions.getNeuronStatesArrayDimensions());
  return layer;
}

// The result of the check itself is dropped and only its text is returned. A test that also cares
// about the verdict has to assert it inside the callable it passes.
template <class Check>
std::string reportOf(Check check) {
  std::ostringstream out;
  check(out);
  return out.str();
}

// The table below rests on this: its cases start from the same default object, so a message from
// the default would show up in each expected report.
TEST(ValidateConfigurationTest, DefaultConfigurationIsValid) {
  const auto [valid, report] = validateConfiguration(TarskConfiguration{});
  EXPECT_TRUE(valid);
  EXPECT_EQ(report, "");
}

// One row of the table: a single edit to the default configuration and the full text it must
// produce. The name becomes part of the test name, so it has to be unique and made of characters
// that GoogleTest accepts there.
struct ReportCase {
  const char* name;
  std::function<void(TarskConfiguration&)> change;
  const char* report;
};

class WholeConfigurationReportTest : public testing::TestWithParam<ReportCase> {};

// The report is compared as a whole, not searched for a fragment, so a surplus message fails a
// case just as a lost one does.
TEST_P(WholeConfigurationReportTest, ReportsEveryViolationThenThePartSummary) {
  TarskConfiguration config;
  GetParam().change(config);
  const auto [valid, report] = validateConfiguration(config);
  EXPECT_FALSE(valid);
  EXPECT_EQ(report, GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, WholeConfigurationReportTest,
    testing::Values(
        ReportCase{"StrideNotInSet", [](auto& c) { c.cnnLayers[0].dimensions.stride.x = 3; },
                   "Stride x must be in {1, 2, 4, 8}. Actual: 3\nLayer[0] is configured incorrectly \n"},
        ReportCase{"GeometryOutOfRange",
                   [](auto& c) {
                     // The tensors keep their default shape, so the kernel of 17 and the zero
                     // input features first give two shape messages. On x the size formula would
                     // yield (0-17+16)/1+1 = 0 against an actual 1, yet no such message is
                     // expected: with values out of range, the formula is not reported. That also
                     // matters for the stride of 0, which would be its divisor on y.
                     auto& d = c.cnnLayers[7].dimensions;
                     d.stride.y = 0;
                     d.padding = {8, 9};
                     d.kernelSize = 17;
                     d.inputShape = {0, {0, 129}};
                   },
                   "Weights array must have dimensions [1][0][17][17]\n"
                   "Weights kill bit array must have dimensions [1][0][17][17]\n"
                   "Stride y must be in {1, 2, 4, 8}. Actual: 0\nPadding x must be in [0,7]. Actual: 8\n"
                   "Padding y must be in [0,7]. Actual: 9\nKernel size must be in [1,16]. Actual: 17\n"
                   "Input feature number must be in [1,1024]. Actual: 0\n"
                   "Input feature size x must be in [1,128]. Actual: 0\n"
                   "Input feature size y must be in [1,128]. Actual: 129\n"
                   "Layer[7] is configured incorrectly \n"},
        ReportCase{
            "OutputShapeOutOfRange",
            [](auto& c) {
              // Built with matching tensors, so that only the two range messages appear. The size
              // formula would ask for 1 on x instead of 65, but here too it stays silent after a
              // range violation.
              c.cnnLayers[1] = shapedLayer(1, 1025, 1, {1, 1}, {65, 1});
            },
            "Output feature number must be in [1,1024]. Actual: 1025\n"
            "Output feature size x must be in [1,64]. Actual: 65\nLayer[1] is configured incorrectly \n"},
        ReportCase{"DisabledDestinationStillChecked",
                   [](auto& c) { c.cnnLayers[0].destinations[1].layer = 12; },
                   "Destination Layer must be in [0,8]. Actual: 12\nLayer[0] Destination[1] is configured "
                   "incorrectly.\nLayer[0] is configured incorrectly \n"},
        ReportCase{
            "DestinationShiftAndPooling",
            [](auto& c) {
              // 1024 is the first shift past the range, and 3 lies between the allowed poolings 2
              // and 4. Both faults of one destination share a single destination summary, followed
              // by the one for the layer.
              c.cnnLayers[3].destinations[0].featureShift = 1024;
              c.cnnLayers[3].destinations[0].pooling = 3;
            },
            "Feature shift must be in [0,1023]. Actual: 1024\nPooling must be in {1, 2, 4, 8}. Actual: 3\n"
            "Layer[3] Destination[0] is configured incorrectly.\nLayer[3] is configured incorrectly \n"},
        ReportCase{"Thresholds",
                   [](auto& c) {
                     // The two thresholds have ranges that meet at zero, so -1 and 1 are the
                     // nearest values that each of them refuses.
                     c.cnnLayers[4].thresholdHigh = -1;
                     c.cnnLayers[4].thresholdLow = 1;
                   },
                   "Threshold high must be in [0,32767]. Actual: -1\nThreshold low must be in [-32768,0]. "
                   "Actual: 1\n"
                   "Layer[4] is configured incorrectly \n"},
        ReportCase{
            "OutputSizeDisagreesWithGeometry",
            [](auto& c) { c.cnnLayers[6].dimensions.outputShape.size.x = 2; },
            "Neuron values must have dimensions [1][2][1]\nNeuron values kill bit must have dimensions "
            "[1][2][1]\nOn x floor((feature_size-filter_size+2*zero_padding)/stride+1) must be 1. Actual: 2\n"
            "Layer[6] is configured incorrectly \n"},
        ReportCase{"OutputSizeOnYWithPaddingAndStride",
                   [](auto& c) {
                     // On x, (8-3+0)/1+1 = 6 agrees with the output. On y, (6-3+2)/4 is 1.25,
                     // rounded down to 1, plus 1 gives 2, while the layer claims 3. Different
                     // padding and stride per axis would expose a mix-up of x and y.
                     c.cnnLayers[2] = shapedLayer(1, 1, 3, {8, 6}, {6, 3}, {0, 1}, {1, 4});
                   },
                   "On y floor((feature_size-filter_size+2*zero_padding)/stride+1) must be 2. Actual: 3\n"
                   "Layer[2] is configured incorrectly \n"},
        ReportCase{"KernelLargerThanThePaddedInput",
                   [](auto& c) {
                     // Padding rescues x, where (1-3+2)/1+1 = 1, but not y, where (1-3+0)/1+1 =
                     // -1. The expected size is printed as a negative number, so it must be
                     // computed in signed arithmetic. The weights were not rebuilt for the larger
                     // kernel, hence the shape messages in front.
                     c.cnnLayers[0].dimensions.kernelSize = 3;
                     c.cnnLayers[0].dimensions.padding.x = 1;
                   },
                   "Weights array must have dimensions [1][1][3][3]\n"
                   "Weights kill bit array must have dimensions [1][1][3][3]\n"
                   "On y floor((feature_size-filter_size+2*zero_padding)/stride+1) must be -1. Actual: 1\n"
                   "Layer[0] is configured incorrectly \n"},
        ReportCase{"OutputWiderThanTheChipTakes",
                   [](auto& c) { c.cnnLayers[4].dimensions.inputShape.size.x = 128; },
                   "On x floor((feature_size-filter_size+2*zero_padding)/stride+1) must be 128. Actual: 1\n"
                   "Layer[4] is configured incorrectly \n"},
        ReportCase{"BiasTensorShapes",
                   [](auto& c) { c.cnnLayers[2].biasesKillBit = util::tensor::Array<bool, 1>(4); },
                   "Biases kill bit array must have dimension [1]\nLayer[2] is configured incorrectly \n"},
        ReportCase{"WeightMemory",
                   [](auto& c) {
                     // The geometry is consistent, since (8-3+2)/1+1 = 8, which leaves memory as
                     // the only complaint. The reported 65536 is 64*64*16, more than the 64*64*9 =
                     // 36864 weights actually held. The limit depends on the layer: the same shape
                     // passes as layer 5 or 6 further down.
                     c.cnnLayers[0] = shapedLayer(64, 64, 3, {8, 8}, {8, 8}, {1, 1});
                   },
                   "Weight memory requirements 65536 exceeds 16384\nLayer[0] is configured incorrectly \n"},
        ReportCase{"NeuronMemory",
                   [](auto& c) {
                     // Here (128-3+2)/2 is 63.5, rounded down to 63, plus 1 gives the widest
                     // output allowed, 64. The neurons then need 8*64*64 = 32768, twice what layer
                     // 5 offers.
                     c.cnnLayers[5] = shapedLayer(1, 8, 3, {128, 128}, {64, 64}, {1, 1}, {2, 2});
                   },
                   "Neuron memory requirements 32768 exceeds 16384\nLayer[5] is configured incorrectly \n"},
        ReportCase{
            "DvsDestination", [](auto& c) { c.dvsLayer.destinations[0].layer = 9; },
            "Destination Layer must be in [0,8]. Actual: 9\nDVS Destination[0] is configured incorrectly.\n"
            "DVS Layer is configured incorrectly.\n"},
        ReportCase{"DvsWindow",
                   [](auto& c) {
                     // Sensor pooling stops at 4, so the 8 that a CNN destination may use is
                     // refused here. Messages come in the order origin, pooling, cut, whatever the
                     // order of the assignments.
                     c.dvsLayer.origin.y = 128;
                     c.dvsLayer.pooling.x = 8;
                     c.dvsLayer.cut.x = 200;
                   },
                   "Origin y must be in [0,127]. Actual: 128\nPooling x must be in {1, 2, 4}. Actual: 8\n"
                   "Cut x must be in [0,127]. Actual: 200\nDVS Layer is configured incorrectly.\n"},
        ReportCase{
            "FilterSize",
            [](auto& c) {
              c.dvsFilter.filterSize = {8, 9};
            },
            "Dvs filter size x must be in [0,7]. Actual: 8\nDvs filter size y must be in [0,7]. Actual: 9\n"
            "DVS filter is configured incorrectly.\n"},
        ReportCase{"SramTimingChains",
                   [](auto& c) {
                     // Both kernel fields are out of range, but only the clock pulse is reported:
                     // within one timing group the check ends at its first violation. The groups
                     // do not stop each other, so leak and neuron still add their own message and
                     // summary.
                     c.factoryConfig.cnnLayers[2].kernel.clockPulse = 70;
                     c.factoryConfig.cnnLayers[2].kernel.clockSetup = 70;
                     c.factoryConfig.cnnLayers[2].leak.clockSetup = 64;
                     c.factoryConfig.cnnLayers[2].neuron.macroRead = 5;
                   },
                   "Timing control SRAM clock pulse must be in [0,63]. Actual: 70\n"
                   "Kernel timing control is configured incorrectly\n"
                   "Timing control SRAM clock setup must be in [0,63]. Actual: 64\n"
                   "Leak timing control is configured incorrectly\n"
                   "Timing control SRAM marco read must be in [0,3]. Actual: 5\n"
                   "Neuron timing control is configured incorrectly\nLayer [2] is configured incorrectly.\n"
                   "Factory configuration is configured incorrectly.\n"},
        ReportCase{
            "ReadoutNeuronChain",
            [](auto& c) {
              // Both values are too large and only the first is named, so a readout neuron is also
              // checked as a chain that ends at its first fault. The next case leaves the clock
              // delay alone to reach the reset delay.
              c.factoryConfig.neurons[3] = {9, 9};
            },
            "Neuron clock delay must be in [0,7]. Actual: 9\nReadout neuron [3] is configured incorrectly.\n"
            "Factory configuration is configured incorrectly.\n"},
        ReportCase{
            "ReadoutNeuronReset", [](auto& c) { c.factoryConfig.neurons[15].resetDelay = 8; },
            "Neuron reset delay must be in [0,7]. Actual: 8\nReadout neuron [15] is configured incorrectly.\n"
            "Factory configuration is configured incorrectly.\n"},
        ReportCase{
            "InterfaceSensorAndFilterFactory",
            [](auto& c) {
              // Unlike the timing chains, these fields are reported independently, so one case can
              // break many at once. The two values of 255 at the end are accepted and must add no
              // message.
              auto& f = c.factoryConfig;
              f.delayHandshakeToDecoder = 8;
              f.decoderDelay = 9;
              f.outNumChannels = 0;
              f.dvs.currentControlP7 = 16;
              f.dvs.currentOut4 = 64;
              f.filter.clkPulseTiming = 64;
              f.filter.readDataReadyTiming = 4;
              f.filter.clkSetupTiming = 65;
              f.outDataRequestDelay = 255;
              f.dvs.sensorConfigTiming = 255;
            },
            "Delay handshake to decoder must be in [0,7]. Actual: 8\nSync decoder delay must be in [0,7]. "
            "Actual: 9\nNumber of parallel output channels must be in [1,3]. Actual: 0\n"
            "Current control P7 must be in [0,15]. Actual: 16\nCurrent out 4 must be in [0,63]. Actual: 64\n"
            "clk pulse timing must be in [0,63]. Actual: 64\nread data ready timing must be in [0,3]. "
            "Actual: 4\n"
            "clk setup timing must be in [0,63]. Actual: 65\nFactory configuration is configured "
            "incorrectly.\n"},
        ReportCase{
            "DebugTimingsAndSensorTest",
            [](auto& c) {
              // The three read timings of one layer are each reported before a single layer
              // summary, so these checks do not end at the first fault. The sensor test value
              // follows after the layers.
              c.debugConfig.cnnLayersConfig[1].kernelBistReadTiming = 4;
              c.debugConfig.cnnLayersConfig[1].leakBistReadTiming = 6;
              c.debugConfig.cnnLayersConfig[1].neuronBistReadTiming = 5;
              c.debugConfig.dvs.digSensorTest = 16;
            },
            "Kernel BIST read timing must be in [0,3]. Actual: 4\nLeak BIST read timing must be in [0,3]. "
            "Actual: 6\nNeuron BIST read timing must be in [0,3]. Actual: 5\nLayer [1] is configured "
            "incorrectly.\nDig sensor test must be in [0,15]. Actual: 16\n"
            "Debug configuration is configured incorrectly.\n"},
        ReportCase{"FilterMonitorTag", [](auto& c) { c.debugConfig.filter.monitorTag = 16; },
                   "Dvs filter monitor tag must be in [0,15]. Actual: 16\nDebug configuration is configured "
                   "incorrectly.\n"},
        ReportCase{
            "Readout",
            [](auto& c) {
              c.readout.inputAddressInterpretation = 4;
              c.readout.p2sInputSelection = 5;
            },
            "Input address interpretation must be in [0,3]. Actual: 4\nP2S input mode must be in [0,3]. "
            "Actual: 5\nReadout layer is configured incorrectly.\n"},
        ReportCase{
            "RoutingComesFirst",
            [](auto& c) {
              // The sensor sends two channels of 128 by 128 to a layer that takes one feature of
              // size 1 by 1, giving a count message and one size message per axis. Routing
              // messages carry no summary line of their own and come before those of the parts.
              c.dvsLayer.destinations[1] = {true, 0};
              c.readout.p2sInputSelection = 4;
            },
            "Layer[0]\n\tInput space feature count does not match target input feature count. 2 versus 1\n"
            "Layer[0] input size x: 1 different than DVS output size x: 128\n"
            "Layer[0] input size y: 1 different than DVS output size y: 128\n"
            "P2S input mode must be in [0,3]. Actual: 4\nReadout layer is configured incorrectly.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CnnLayerValidationTest, MemoryThatFillsTheLayerExactlyPasses) {
  // The same shape that overflows layer 0 in the table needs exactly 65536, and layers 5 and 6
  // accept it, so the limit itself is still allowed.
  const CnnLayerConfig layer = shapedLayer(64, 64, 3, {8, 8}, {8, 8}, {1, 1});
  EXPECT_EQ(computeWeightMemory(layer), 65536);
  // Two inputs times 16 outputs times 16 gives 512, although 3 by 3 kernels hold only 2*16*9 = 288
  // weights.
  EXPECT_EQ(computeWeightMemory(shapedLayer(2, 16, 3, {8, 8}, {6, 6})), 512);
  std::ostringstream out;
  EXPECT_TRUE((validate(layer, 5, out)));
  EXPECT_TRUE((validate(layer, 6, out)));
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(computeNeuronMemory(shapedLayer(1, 8, 3, {128, 128}, {64, 64}, {1, 1}, {2, 2})), 32768);
}

// CNN layers are numbered 0 to 8, so 9 is the first number without a memory limit to look up. This
// is an exception and not a report, because it comes from the caller's argument and not from the
// configuration.
TEST(CnnLayerValidationTest, LayerNumberBeyondTheChipFailsOutOfRange) {
  std::ostringstream out;
  EXPECT_THROW(validate(CnnLayerConfig{}, 9, out), std::out_of_range);
}

TEST(CnnLayerValidationTest, WeightShapeNamesTheExpectedDimensions) {
  CnnLayerConfig layer = shapedLayer(2, 16, 3, {8, 8}, {6, 6});
  // Only the dimension changes, so the tensors still have 3 by 3 kernels. The expected shape lists
  // output features before input features: [16][2][5][5].
  layer.dimensions.kernelSize = 5;
  EXPECT_EQ(reportOf([&](std::ostream& out) { validateWeightsSizeMatchConfig(layer, out); }),
            "Weights array must have dimensions [16][2][5][5]\nWeights kill bit array must have dimensions "
            "[16][2][5][5]\n");
}

// Arguments run input size, output size, kernel, padding, stride, axis name. For 32 the result is
// (32-3+2)/2 = 15.5, rounded down to 15, plus 1 = 16, so 15 is refused and 16 passes without text.
TEST(CnnLayerValidationTest, InOutSizeEquality) {
  EXPECT_EQ(reportOf([](std::ostream& out) { validateInOutDim(32, 15, 3, 1, 2, "x", out); }),
            "On x floor((feature_size-filter_size+2*zero_padding)/stride+1) must be 16. Actual: 15\n");
  EXPECT_EQ(reportOf([](std::ostream& out) { validateInOutDim(32, 16, 3, 1, 2, "y", out); }), "");
}

// Number 9 stands for the sensor wherever senders are listed together. Any other number is simply
// printed, even 12, which is no CNN layer, so a message can still name a wrong value.
TEST(LayerNameTest, DvsAndCnnLayers) {
  EXPECT_EQ(layerToString(9), "DVS");
  EXPECT_EQ(layerToString(0), "Layer[0]");
  EXPECT_EQ(layerToString(12), "Layer[12]");
}

// Layers 0 and 1 send their 16 features to layer 2 from the given shifts.
TarskConfiguration twoSendersToLayerTwo(std::uint16_t firstShift, std::uint16_t secondShift) {
  TarskConfiguration config;
  for (int s = 0; s < 2; ++s) {
    config.cnnLayers[s] = shapedLayer(1, 16, 1, {1, 1}, {1, 1});
    // The fields are target layer, enabled, feature shift and pooling. A shift s makes the 16
    // features occupy s to s+15 in the receiver. Layer 2 itself keeps its default single input
    // feature unless a test changes it.
    config.cnnLayers[s].destinations[0] = {2, true, s == 0 ? firstShift : secondShift, 1};
  }
  return config;
}

// Shifts 0 and 8 give the ranges 0 to 15 and 8 to 23, which share 8 to 15. The count check adds up
// the widths, 16+16 = 32, and not the 24 distinct features covered.
TEST(RoutingValidationTest, OverlapIsReportedOncePerReceiver) {
  const auto config = twoSendersToLayerTwo(0, 8);
  EXPECT_EQ(reportOf([&](std::ostream& out) { EXPECT_FALSE((validateContiguousFeatureSpace(config, out))); }),
            "Layer[2]\n\tOverlap between:\n\t\tLayer[0] destination[0] bottom: 0 top: 15 with\n"
            "\t\tLayer[1] destination[0] bottom: 8 top: 23\n");
  EXPECT_EQ(reportOf([&](std::ostream& out) { EXPECT_FALSE((validateFeatureCount(config, out))); }),
            "Layer[2]\n\tInput space feature count does not match target input feature count. 32 versus 1\n");
}

TEST(RoutingValidationTest, GapIsReported) {
  // The first range ends at 15 and the second starts at 20, so features 16 to 19 would receive
  // nothing.
  const auto config = twoSendersToLayerTwo(0, 20);
  EXPECT_EQ(reportOf([&](std::ostream& out) { validateContiguousFeatureSpace(config, out); }),
            "Layer[2]\n\tGap between:\n\t\tLayer[0] destination[0] bottom: 0 top: 15 with\n"
            "\t\tLayer[1] destination[0] bottom: 20 top: 35\n");
}

TEST(RoutingValidationTest, AdjacentRangesFillTheInputSpace) {
  // Layer 0 fills 16 to 31 and layer 1 fills 0 to 15, so the ranges arrive in the opposite order
  // to the layer numbers. They must be judged by position, not by sender. The receiver needs 32
  // inputs, or the count check would fail.
  auto config = twoSendersToLayerTwo(16, 0);
  config.cnnLayers[2] = shapedLayer(32, 1, 1, {1, 1}, {1, 1});
  std::ostringstream out;
  EXPECT_TRUE((validate(config, out)));
  EXPECT_EQ(out.str(), "");
}

TEST(RoutingValidationTest, RangeMustStartAtZeroAndStayBelowTheTop) {
  TarskConfiguration config;
  config.cnnLayers[0] = shapedLayer(1, 16, 1, {1, 1}, {1, 1});
  config.cnnLayers[0].destinations[0] = {2, true, 4, 1};
  EXPECT_EQ(reportOf([&](std::ostream& out) { validateFeatureCount(config, out); }),
            "Layer[2]\n\tInput range does not start from 0. Bottom: 4\n"
            "Layer[2]\n\tInput space feature count does not match target input feature count. 16 versus 1\n");
  // The shift of 1009 is within its own range, but 16 features from there reach 1009+15 = 1024,
  // one past the highest index. Raising the receiver's feature count to 16 removes the count
  // message and leaves the two about the range.
  config.cnnLayers[0].destinations[0].featureShift = 1009;
  config.cnnLayers[2].dimensions.inputShape.featureCount = 16;
  EXPECT_EQ(reportOf([&](std::ostream& out) { validateFeatureCount(config, out); }),
            "Layer[2]\n\tInput range does not start from 0. Bottom: 1009\n"
            "Layer[2] input feature space top is out of bounds; top:1024 Max: 1023\n");
}

TEST(RoutingValidationTest, SensorContributesByItsChannels) {
  TarskConfiguration config;
  config.dvsLayer.destinations[0] = {true, 3};
  auto ranges = generateLayerInputRanges(config);
  // An assertion that ends the test is needed here, since the next lines index the first element.
  ASSERT_EQ(ranges[3].size(), 1u);
  EXPECT_EQ(ranges[3][0].layer, 9u);
  EXPECT_EQ(ranges[3][0].bottom, 0);
  EXPECT_EQ(ranges[3][0].top, 1);
  // Two polarities occupy features 0 and 1, and merging them leaves feature 0 alone. With both
  // channels off the sensor yields no range at all, even though its destination is still enabled.
  config.dvsLayer.merge = true;
  EXPECT_EQ(generateLayerInputRanges(config)[3][0].top, 0);
  config.dvsLayer.onChannel = false;
  config.dvsLayer.offChannel = false;
  EXPECT_TRUE(generateLayerInputRanges(config)[3].empty());
}

TEST(RoutingValidationTest, SizesMustAgreeAcrossEachRoute) {
  TarskConfiguration config;
  config.cnnLayers[0] = shapedLayer(1, 1, 1, {16, 16}, {16, 16});
  // The sender's 16 is divided by the pooling of 2, so the receiver should be 8 by 8. Its y of 8
  // agrees and only x, set to 7, is reported.
  config.cnnLayers[0].destinations[1] = {1, true, 0, 2};
  config.cnnLayers[1] = shapedLayer(1, 1, 1, {7, 8}, {7, 8});
  EXPECT_EQ(reportOf([&](std::ostream& out) { validateInputFeatureSpaceSize(config, out); }),
            "Layer[1] input size x: 7 different than Layer[0] output size x: 16 pooling: 2\n");
}

TEST(RoutingValidationTest, SensorWindowBelowItsOriginWrapsAround) {
  TarskConfiguration config;
  config.dvsLayer.destinations[1] = {true, 0};
  // With the origin at x = 2 and the cut at 0, the width 0-2+1 = -1 shows up as 4294967295 in
  // 32-bit unsigned arithmetic. On y, 0-0+1 = 1 matches the layer and gives no message.
  config.dvsLayer.cut = {0, 0};
  config.dvsLayer.origin = {2, 0};
  EXPECT_EQ(reportOf([&](std::ostream& out) { validateInputFeatureSpaceSize(config, out); }),
            "Layer[0] input size x: 1 different than DVS output size x: 4294967295\n");
}

TEST(RoutingValidationTest, RoutesToNoCnnLayerOrWithoutPoolingAreLeftToTheirOwnChecks) {
  TarskConfiguration config;
  // Layer 12 and sensor target 200 lie beyond the CNN layers, and pooling 0 cannot serve as a
  // divisor. The three routing checks must pass over such routes without indexing or dividing by
  // them.
  config.cnnLayers[0].destinations[0] = {12, true, 0, 0};
  config.dvsLayer.destinations[0] = {true, 200};
  config.dvsLayer.pooling = {0, 0};
  EXPECT_EQ(reportOf([&](std::ostream& out) {
              validateContiguousFeatureSpace(config, out);
              validateFeatureCount(config, out);
              validateInputFeatureSpaceSize(config, out);
            }),
            "");
  // Silence above does not mean the configuration is accepted: the full validation still refuses
  // it, through the range checks of the destinations and the sensor.
  std::ostringstream out;
  EXPECT_FALSE((validate(config, out)));
}

}  // namespace
}  // namespace tarsk2b::configuration
