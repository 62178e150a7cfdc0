// The validation of a tarsk configuration: every message, each triggered by a
// configuration built for it, and the report of the worked examples.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "tarsk/ValidateConfiguration.h"
#include "tarsk/configuration/TarskConfiguration.h"

namespace tarsk::configuration {
namespace {

// Runs configurations through the validator and compares the full text it writes, so a missing,
// extra or reordered line fails a test as surely as a wrong number. report() checks the verdict,
// invalid unless the caller says otherwise, and returns the text. Tests usually start from the
// valid default and break one thing; shape() and route() build layers and connections that are
// otherwise consistent, so that only the intended lines appear. Two tables cover the lines for a
// single layer and for the sensor layer, and the last tests call the helpers in detail directly.
std::string report(const TarskConfiguration& config, bool expectedValid = false) {
  std::ostringstream out;
  EXPECT_EQ(validate(config, out), expectedValid);
  return out.str();
}

// A layer of the given geometry whose tensors match it.
void shape(CNNLayerConfig& layer, std::uint16_t inputFeatures, std::uint16_t outputFeatures,
           std::uint8_t kernel, std::uint8_t inputSize, std::uint8_t outputSize) {
  // Stride and padding are not touched, so with their defaults of 1 and 0 the caller must pass an
  // output size of inputSize - kernel + 1. For example, input 8 with kernel 8 needs output 1.
  auto& d = layer.dimensions;
  d.input_shape = {inputFeatures, {inputSize, inputSize}};
  d.output_shape = {outputFeatures, {outputSize, outputSize}};
  d.kernel_size = kernel;
  // All six tensors are resized together because the validator compares each of them with the
  // dimensions; one left behind would add a line of its own to the report.
  layer.weights = util::tensor::Array<signed char, 4>(outputFeatures, inputFeatures, kernel, kernel);
  layer.weights_kill_bit = util::tensor::Array<bool, 4>(outputFeatures, inputFeatures, kernel, kernel);
  layer.biases = util::tensor::Array<short, 1>(outputFeatures);
  layer.biases_kill_bit = util::tensor::Array<bool, 1>(outputFeatures);
  layer.neurons_initial_value = util::tensor::Array<short, 3>(outputFeatures, outputSize, outputSize);
  layer.neurons_value_kill_bit = util::tensor::Array<bool, 3>(outputFeatures, outputSize, outputSize);
}

// The shift is the first input feature of the target that this sender feeds. A sender with 8
// output features and shift 4 covers features 4 to 11. Pooling stays as it was, 1 by default.
void route(CNNLayerConfig& from, std::size_t destination, std::uint8_t to, std::uint16_t shift) {
  from.destinations[destination].enable = true;
  from.destinations[destination].layer = to;
  from.destinations[destination].feature_shift = shift;
}

// The stream version and the version returning a tuple must agree: valid goes with an empty
// report. No route is enabled by default, so nothing is compared between layers.
TEST(ValidationTest, DefaultConfigurationIsValid) {
  EXPECT_EQ(report(TarskConfiguration{}, true), "");
  EXPECT_EQ(validateConfiguration(TarskConfiguration{}), std::make_tuple(true, std::string()));
}

// Two senders of 8 features cover 0 to 7 and 4 to 11, sharing 4 to 7. The feature count adds up
// the senders, 8 + 8 = 16, and does not measure the span. So the 12 inputs of the target, which
// match the span exactly, are still reported as a mismatch.
TEST(ValidationTest, OverlappingRoutesIntoOneLayer) {
  TarskConfiguration config;
  shape(config.cnn_layers[0], 1, 8, 1, 1, 1);
  shape(config.cnn_layers[1], 1, 8, 1, 1, 1);
  shape(config.cnn_layers[2], 12, 1, 1, 1, 1);
  route(config.cnn_layers[0], 0, 2, 0);
  route(config.cnn_layers[1], 0, 2, 4);
  EXPECT_EQ(
      report(config),
      "Layer[2]\n"
      "\tOverlap between:\n"
      "\t\tLayer[0] destination[0] bottom: 0 top: 7 with\n"
      "\t\tLayer[1] destination[0] bottom: 4 top: 11\n"
      "Layer[2]\n\tInput space feature count does not match target input feature count. 16 versus 12\n");
}

// The ranges 0 to 1 and 3 to 4 leave feature 2 unfed. The target has 4 inputs, equal to 2 + 2, so
// the count agrees and the gap is the only complaint. Layer 0 uses its second destination, so the
// report must print the real destination index.
TEST(ValidationTest, GapBetweenRoutes) {
  TarskConfiguration config;
  shape(config.cnn_layers[0], 1, 2, 1, 1, 1);
  shape(config.cnn_layers[1], 1, 2, 1, 1, 1);
  shape(config.cnn_layers[2], 4, 1, 1, 1, 1);
  route(config.cnn_layers[0], 1, 2, 0);
  route(config.cnn_layers[1], 0, 2, 3);
  EXPECT_EQ(report(config),
            "Layer[2]\n"
            "\tGap between:\n"
            "\t\tLayer[0] destination[1] bottom: 0 top: 1 with\n"
            "\t\tLayer[1] destination[0] bottom: 3 top: 4\n");
}

// Shift 8 with 2 features covers 8 to 9. The count of 2 matches the target, which leaves the
// missing start at 0 as the only finding.
TEST(ValidationTest, InputRangeThatDoesNotStartFromZero) {
  TarskConfiguration config;
  shape(config.cnn_layers[0], 1, 2, 1, 1, 1);
  shape(config.cnn_layers[1], 2, 1, 1, 1, 1);
  route(config.cnn_layers[0], 0, 1, 8);
  EXPECT_EQ(report(config), "Layer[1]\n\tInput range does not start from 0. Bottom: 8\n");
}

// A shift of 1023 is itself allowed, but two features starting there end at 1023 + 2 - 1 = 1024,
// one past the last. The two range findings are independent, so both lines are written.
TEST(ValidationTest, InputSpaceBeyondTheLastFeature) {
  TarskConfiguration config;
  shape(config.cnn_layers[0], 1, 2, 1, 1, 1);
  shape(config.cnn_layers[1], 2, 1, 1, 1, 1);
  route(config.cnn_layers[0], 0, 1, 1023);
  EXPECT_EQ(report(config),
            "Layer[1]\n\tInput range does not start from 0. Bottom: 1023\n"
            "Layer[1] input feature space top is out of bounds; top:1024 Max: 1023\n");
}

// The sensor sends 128 x 128 positions, while a layer's output side may be at most 64, so the
// layer needs stride 2: (128 - 1) / 2 + 1 = 64.
TEST(ValidationTest, SensorRoutesFeedTwoFeaturesOrOneWhenMerged) {
  TarskConfiguration config;
  shape(config.cnn_layers[0], 2, 1, 1, 128, 128);
  // shape() sized the output for stride 1, at 128, so the output size and both neuron tensors have
  // to be replaced together to match the stride set below.
  config.cnn_layers[0].dimensions.output_shape.size = {64, 64};
  config.cnn_layers[0].neurons_initial_value = util::tensor::Array<short, 3>(1, 64, 64);
  config.cnn_layers[0].neurons_value_kill_bit = util::tensor::Array<bool, 3>(1, 64, 64);
  config.cnn_layers[0].dimensions.stride = {2, 2};
  config.dvs_layer.destinations[0].enable = true;
  EXPECT_EQ(report(config, true), "");
  // Merging leaves the sensor one feature while the layer still expects 2; the sizes are
  // unaffected.
  config.dvs_layer.merge = true;
  EXPECT_EQ(report(config),
            "Layer[0]\n\tInput space feature count does not match target input feature count. 1 versus 2\n");
}

// The sensor's output side is (cut - origin + 1) / pooling: 128 / 2 = 64 in x and 128 / 1 = 128 in
// y. Merging makes the feature count 1, which fits the default layer, so only the size lines
// remain. The size mismatch belongs to the route, and so no closing line for the sensor layer
// follows.
TEST(ValidationTest, SensorOutputSizeAgainstTheTargetInput) {
  TarskConfiguration config;
  config.dvs_layer.destinations[1].enable = true;
  config.dvs_layer.destinations[1].layer = 4;
  config.dvs_layer.merge = true;
  config.dvs_layer.pooling = {2, 1};
  EXPECT_EQ(report(config),
            "Layer[4] input size x: 1 different than DVS output size x: 64\n"
            "Layer[4] input size y: 1 different than DVS output size y: 128\n");
  // Pooling goes back to 1 so the zero sizes below come from origin and cut alone: 0 - 1 + 1 in x
  // and 127 - 128 + 1 in y. The route's lines come before those of the sensor layer itself.
  config.dvs_layer.pooling = {1, 1};
  config.dvs_layer.origin = {1, 128};
  config.dvs_layer.cut = {0, 127};
  // Origin just past the cut gives 0; in y, origin 128 is out of range too.
  EXPECT_EQ(report(config),
            "Layer[4] input size x: 1 different than DVS output size x: 0\n"
            "Layer[4] input size y: 1 different than DVS output size y: 0\n"
            "Origin y must be in [0,127]. Actual: 128\n"
            "DVS Layer is configured incorrectly ^^^^^^.\n");
}

// The size is computed in unsigned 32-bit arithmetic: 0 - 5 + 1 wraps to 4294967292, and divided
// by pooling 4 that is 1073741823. Origin 5 and cut 0 are each within their own range, so the size
// line is the only sign of the bad pair. In y the size is 1, which matches.
TEST(ValidationTest, SensorOriginPastTheCutWrapsAround) {
  TarskConfiguration config;
  config.dvs_layer.destinations[0].enable = true;
  config.dvs_layer.merge = true;
  config.dvs_layer.pooling = {4, 1};
  config.dvs_layer.origin = {5, 0};
  config.dvs_layer.cut = {0, 0};
  EXPECT_EQ(report(config), "Layer[0] input size x: 1 different than DVS output size x: 1073741823\n");
}

// 8 pooled by 2 gives 4, not the 3 the target expects. The message prints the sender's size before
// pooling and the pooling next to it, so the 4 itself does not appear.
TEST(ValidationTest, PooledSenderAgainstTheTargetInput) {
  TarskConfiguration config;
  shape(config.cnn_layers[5], 1, 1, 1, 8, 8);
  shape(config.cnn_layers[6], 1, 1, 1, 3, 3);
  route(config.cnn_layers[5], 1, 6, 0);
  config.cnn_layers[5].destinations[1].pooling = 2;
  EXPECT_EQ(report(config),
            "Layer[6] input size x: 3 different than Layer[5] output size x: 8 pooling: 2\n"
            "Layer[6] input size y: 3 different than Layer[5] output size y: 8 pooling: 2\n");
}

// Tensor shapes are checked first, so the biases line appears. The stride failure then ends the
// layer's remaining checks, and the threshold of -1 goes unreported. Moving a check across that
// point changes which lines a user sees.
TEST(ValidationTest, StrideOutsideItsSetSkipsTheLaterLayerChecks) {
  TarskConfiguration config;
  config.cnn_layers[0].dimensions.stride.x = 3;
  config.cnn_layers[0].threshold_high = -1;
  config.cnn_layers[0].biases = util::tensor::Array<short, 1>(2);
  EXPECT_EQ(report(config),
            "Biases array must have dimension [1]\n"
            "Stride x must be in {1, 2, 4, 8}. Actual: 3\n"
            "Layer[0] is configured incorrectly ^^^^^^\n");
}

// A bad stride does not stop the destination checks, so the pooling line still follows. The
// destination is not enabled, yet its values are checked. Closing lines run from the inside out:
// the destination first, then its layer.
TEST(ValidationTest, FreeFunctionReturnsTheVerdictAndTheWholeReport) {
  TarskConfiguration config;
  config.cnn_layers[0].dimensions.stride.x = 3;
  config.cnn_layers[0].destinations[0].pooling = 0;
  EXPECT_EQ(validateConfiguration(config),
            std::make_tuple(false, std::string("Stride x must be in {1, 2, 4, 8}. Actual: 3\n"
                                               "Pooling must be in {1, 2, 4, 8}. Actual: 0\n"
                                               "Layer[0] Destination[0] is configured incorrectly ^^^^^^\n"
                                               "Layer[0] is configured incorrectly ^^^^^^\n")));
}

// An edit to one layer and the lines it must produce. report leaves out the layer's closing line,
// which the test body appends.
struct LayerCase {
  const char* name;
  void (*change)(CNNLayerConfig&);
  const char* report;
};

// Carries no state; it only passes the rows of the table below to the test.
class LayerCheckTest : public testing::TestWithParam<LayerCase> {};

// Each on layer 3, whose memories are 32768 words of each kind.
TEST_P(LayerCheckTest, ReportsItsLine) {
  TarskConfiguration config;
  GetParam().change(config.cnn_layers[3]);
  EXPECT_EQ(report(config), std::string(GetParam().report) + "Layer[3] is configured incorrectly ^^^^^^\n");
}

// Rows that change a dimension without resizing the tensors also expect the tensor lines, which
// come first. A value outside its range keeps the output-size formula from being evaluated: kernel
// size 0 would give 2 instead of 1, but only the range line appears. In bothMemories the weights
// need 3 x 2^(6 + 8) = 49152 words, and the neurons 64 x 64 x 64 = 262144, with the output side 49
// rounded up to 64.
INSTANTIATE_TEST_SUITE_P(
    Lines, LayerCheckTest,
    testing::Values(
        LayerCase{"weightsShape",
                  [](CNNLayerConfig& c) { c.weights = util::tensor::Array<signed char, 4>(1, 1, 1, 2); },
                  "Weights array must have dimensions [1][1][1][1]\n"},
        LayerCase{"weightsKillShape",
                  [](CNNLayerConfig& c) { c.weights_kill_bit = util::tensor::Array<bool, 4>(2, 1, 1, 1); },
                  "Weights kill bit array must have dimensions [1][1][1][1]\n"},
        LayerCase{"biasesKillShape",
                  [](CNNLayerConfig& c) { c.biases_kill_bit = util::tensor::Array<bool, 1>(3); },
                  "Biases kill bit array must have dimension [1]\n"},
        LayerCase{"neuronShape",
                  [](CNNLayerConfig& c) { c.neurons_initial_value = util::tensor::Array<short, 3>(1, 2, 1); },
                  "Neuron values must have dimensions [1][1][1]\n"},
        LayerCase{"neuronKillShape",
                  [](CNNLayerConfig& c) { c.neurons_value_kill_bit = util::tensor::Array<bool, 3>(1, 1, 2); },
                  "Neuron values kill bit must have dimensions [1][1][1]\n"},
        LayerCase{"strideY", [](CNNLayerConfig& c) { c.dimensions.stride.y = 0; },
                  "Stride y must be in {1, 2, 4, 8}. Actual: 0\n"},
        LayerCase{"paddingX", [](CNNLayerConfig& c) { c.dimensions.padding.x = 8; },
                  "Padding x must be in [0,7]. Actual: 8\n"},
        LayerCase{"paddingY", [](CNNLayerConfig& c) { c.dimensions.padding.y = 9; },
                  "Padding y must be in [0,7]. Actual: 9\n"},
        LayerCase{"kernelSize", [](CNNLayerConfig& c) { c.dimensions.kernel_size = 0; },
                  "Weights array must have dimensions [1][1][0][0]\n"
                  "Weights kill bit array must have dimensions [1][1][0][0]\n"
                  "Kernel size must be in [1,16]. Actual: 0\n"},
        LayerCase{"inputFeatures", [](CNNLayerConfig& c) { c.dimensions.input_shape.feature_count = 0; },
                  "Weights array must have dimensions [1][0][1][1]\n"
                  "Weights kill bit array must have dimensions [1][0][1][1]\n"
                  "Input feature number must be in [1,1024]. Actual: 0\n"},
        LayerCase{"inputSizeX", [](CNNLayerConfig& c) { c.dimensions.input_shape.size.x = 129; },
                  "Input feature size x must be in [1,128]. Actual: 129\n"},
        LayerCase{"inputSizeY", [](CNNLayerConfig& c) { c.dimensions.input_shape.size.y = 0; },
                  "Input feature size y must be in [1,128]. Actual: 0\n"},
        LayerCase{"outputFeatures", [](CNNLayerConfig& c) { c.dimensions.output_shape.feature_count = 1025; },
                  "Weights array must have dimensions [1025][1][1][1]\n"
                  "Weights kill bit array must have dimensions [1025][1][1][1]\n"
                  "Biases array must have dimension [1025]\n"
                  "Biases kill bit array must have dimension [1025]\n"
                  "Neuron values must have dimensions [1025][1][1]\n"
                  "Neuron values kill bit must have dimensions [1025][1][1]\n"
                  "Output feature number must be in [1,1024]. Actual: 1025\n"},
        LayerCase{"outputSizeX", [](CNNLayerConfig& c) { c.dimensions.output_shape.size.x = 65; },
                  "Neuron values must have dimensions [1][65][1]\n"
                  "Neuron values kill bit must have dimensions [1][65][1]\n"
                  "Output feature size x must be in [1,64]. Actual: 65\n"},
        LayerCase{"outputSizeY", [](CNNLayerConfig& c) { c.dimensions.output_shape.size.y = 0; },
                  "Neuron values must have dimensions [1][1][0]\n"
                  "Neuron values kill bit must have dimensions [1][1][0]\n"
                  "Output feature size y must be in [1,64]. Actual: 0\n"},
        LayerCase{"outputSizeFormulaX", [](CNNLayerConfig& c) { c.dimensions.input_shape.size.x = 3; },
                  "On x floor((feature_size-filter_size+2*zero_padding)/stride+1) must be 3. Actual: 1\n"},
        LayerCase{"outputSizeFormulaY",
                  [](CNNLayerConfig& c) {
                    // (6 - 1) / 4 rounds down to 1, plus 1 is 2, while the output size is still 1.
                    // The uneven division shows that the floor is applied.
                    c.dimensions.input_shape.size.y = 6;
                    c.dimensions.stride.y = 4;
                  },
                  "On y floor((feature_size-filter_size+2*zero_padding)/stride+1) must be 2. Actual: 1\n"},
        LayerCase{"kernelLargerThanThePaddedInput", [](CNNLayerConfig& c) { c.dimensions.kernel_size = 3; },
                  "Weights array must have dimensions [1][1][3][3]\n"
                  "Weights kill bit array must have dimensions [1][1][3][3]\n"
                  "On x floor((feature_size-filter_size+2*zero_padding)/stride+1) must be -1. Actual: 1\n"
                  "On y floor((feature_size-filter_size+2*zero_padding)/stride+1) must be -1. Actual: 1\n"},
        LayerCase{"outputWiderThanTheChipTakes",
                  [](CNNLayerConfig& c) { c.dimensions.input_shape.size.x = 128; },
                  "On x floor((feature_size-filter_size+2*zero_padding)/stride+1) must be 128. Actual: 1\n"},
        LayerCase{"thresholdHigh", [](CNNLayerConfig& c) { c.threshold_high = -1; },
                  "Threshold high must be in [0,32767]. Actual: -1\n"},
        LayerCase{"thresholdLow", [](CNNLayerConfig& c) { c.threshold_low = 1; },
                  "Threshold low must be in [-32768,0]. Actual: 1\n"},
        // 9 x 2^(6 + 6) = 36864 words do not fit; 32768 fit (MemoryEqualToTheCapacityFits).
        LayerCase{"weightMemory", [](CNNLayerConfig& c) { shape(c, 9, 64, 8, 8, 1); },
                  "Weight memory requirements 36864 exceeds 32768\n"},
        LayerCase{"neuronMemory", [](CNNLayerConfig& c) { shape(c, 1, 9, 1, 64, 64); },
                  "Neuron memory requirements 36864 exceeds 32768\n"},
        LayerCase{"bothMemories", [](CNNLayerConfig& c) { shape(c, 3, 64, 16, 64, 49); },
                  "Weight memory requirements 49152 exceeds 32768\n"
                  "Neuron memory requirements 262144 exceeds 32768\n"},
        LayerCase{"destinationLayer", [](CNNLayerConfig& c) { c.destinations[1].layer = 9; },
                  "Destination Layer must be in [0,8]. Actual: 9\n"
                  "Layer[3] Destination[1] is configured incorrectly ^^^^^^\n"},
        LayerCase{"destinationShiftAndPooling",
                  [](CNNLayerConfig& c) {
                    // 1024 is the first shift past the range, and 3 lies between allowed poolings
                    // without being one. Two faults in a destination still produce one closing
                    // line for it.
                    c.destinations[0].feature_shift = 1024;
                    c.destinations[0].pooling = 3;
                  },
                  "Feature shift must be in [0,1023]. Actual: 1024\n"
                  "Pooling must be in {1, 2, 4, 8}. Actual: 3\n"
                  "Layer[3] Destination[0] is configured incorrectly ^^^^^^\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit is inclusive: needing exactly 32768 words is accepted. Weights and neurons are tried
// on separate layers, so each limit is reached by itself.
TEST(ValidationTest, MemoryEqualToTheCapacityFits) {
  TarskConfiguration config;
  shape(config.cnn_layers[3], 8, 64, 8, 8, 1);   // 8 x 2^(6 + 6) = 32768
  shape(config.cnn_layers[4], 1, 8, 1, 64, 64);  // 8 x 2^(6 + 6) = 32768
  EXPECT_EQ(report(config, true), "");
}

// The sensor layer's counterpart of LayerCase, again without the closing line in report.
struct DvsCase {
  const char* name;
  void (*change)(DVSLayerConfig&);
  const char* report;
};

// Stateless like LayerCheckTest; a separate fixture is needed because the parameter type differs.
class DvsCheckTest : public testing::TestWithParam<DvsCase> {};

// The sensor's closing line ends in a full stop, unlike the one for a layer, and the comparison is
// exact. No sensor route is enabled, so altered origins, cuts and poolings do not add size lines
// for a target layer.
TEST_P(DvsCheckTest, ReportsItsLine) {
  TarskConfiguration config;
  GetParam().change(config.dvs_layer);
  EXPECT_EQ(report(config), std::string(GetParam().report) + "DVS Layer is configured incorrectly ^^^^^^.\n");
}

// The sensor pools by 1, 2 or 4 only. The 8 that a layer's destination accepts is refused here,
// which is why poolingX uses it.
INSTANTIATE_TEST_SUITE_P(Lines, DvsCheckTest,
                         testing::Values(DvsCase{"originX", [](DVSLayerConfig& c) { c.origin.x = 128; },
                                                 "Origin x must be in [0,127]. Actual: 128\n"},
                                         DvsCase{"cutX", [](DVSLayerConfig& c) { c.cut.x = 255; },
                                                 "Cut x must be in [0,127]. Actual: 255\n"},
                                         DvsCase{"cutY", [](DVSLayerConfig& c) { c.cut.y = 128; },
                                                 "Cut y must be in [0,127]. Actual: 128\n"},
                                         DvsCase{"poolingX", [](DVSLayerConfig& c) { c.pooling.x = 8; },
                                                 "Pooling x must be in {1, 2, 4}. Actual: 8\n"},
                                         DvsCase{"poolingY", [](DVSLayerConfig& c) { c.pooling.y = 0; },
                                                 "Pooling y must be in {1, 2, 4}. Actual: 0\n"},
                                         DvsCase{"currents",
                                                 [](DVSLayerConfig& c) {
                                                   // Five different values, starting just past the
                                                   // limit of 15, so a line that printed the wrong
                                                   // member would show the wrong number.
                                                   c.current_control_p3 = 16;
                                                   c.current_control_p4 = 17;
                                                   c.current_control_p5 = 18;
                                                   c.current_control_p6 = 19;
                                                   c.current_control_p7 = 20;
                                                 },
                                                 "Current control P3 must be in [0,15]. Actual: 16\n"
                                                 "Current control P4 must be in [0,15]. Actual: 17\n"
                                                 "Current control P5 must be in [0,15]. Actual: 18\n"
                                                 "Current control P6 must be in [0,15]. Actual: 19\n"
                                                 "Current control P7 must be in [0,15]. Actual: 20\n"},
                                         DvsCase{"destinations",
                                                 [](DVSLayerConfig& c) {
                                                   // Layer indices run from 0 to 8, so 9 is the first
                                                   // one refused. Neither destination is enabled and
                                                   // both are still checked, each with its own closing
                                                   // line before the sensor's.
                                                   c.destinations[0].layer = 9;
                                                   c.destinations[1].layer = 12;
                                                 },
                                                 "Destination Layer must be in [0,8]. Actual: 9\n"
                                                 "DVS Destination[0] is configured incorrectly ^^^^^^\n"
                                                 "Destination Layer must be in [0,8]. Actual: 12\n"
                                                 "DVS Destination[1] is configured incorrectly ^^^^^^\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A readout fault is a single line with no closing line after it, unlike faults in the layers.
TEST(ValidationTest, ReadoutAddressInterpretation) {
  TarskConfiguration config;
  config.readout.input_address_interpretation = 4;
  EXPECT_EQ(report(config), "Input address interpretation must be in [0,3]. Actual: 4\n");
}

// Index 9, one past the last layer, stands for the sensor. Other numbers are printed as they are,
// without a range check, so 12 still yields a name.
TEST(ValidationTest, LayerNames) {
  EXPECT_EQ(detail::layerToString(9), "DVS");
  EXPECT_EQ(detail::layerToString(3), "Layer[3]");
  EXPECT_EQ(detail::layerToString(12), "Layer[12]");
}

// Four routes lead to layer 7, from layer 0 twice, from layer 1 and from the sensor. Three of them
// start at 0, so the sort must be stable for their order to be predictable.
TEST(ValidationTest, InputRangesAreSortedByBottomKeepingTheOrderOfEqualBottoms) {
  TarskConfiguration config;
  // The tensors are not resized to 4 features, which does no harm here: the ranges are generated
  // directly, without running the validator.
  config.cnn_layers[0].dimensions.output_shape.feature_count = 4;
  route(config.cnn_layers[0], 0, 7, 6);
  route(config.cnn_layers[0], 1, 7, 0);
  route(config.cnn_layers[1], 0, 7, 0);
  config.dvs_layer.destinations[0].enable = true;
  config.dvs_layer.destinations[0].layer = 7;
  // The result is indexed by target layer. The list for layer 7 is copied out, so it outlives the
  // temporary it came from.
  const auto ranges = detail::generateLayerInputRanges(config)[7];
  ASSERT_EQ(ranges.size(), 4u);
  // Among equal bottoms the order is by source: layer 0 with 0 to 3, layer 1 with 0 to 0, then the
  // sensor. Layer 0's other route starts at 6 and comes last, although it is its first
  // destination.
  EXPECT_EQ(ranges[0].source, 0u);
  EXPECT_EQ(ranges[0].destination, 1u);
  EXPECT_EQ(ranges[0].top, 3);
  EXPECT_EQ(ranges[1].source, 1u);
  EXPECT_EQ(ranges[1].top, 0);
  // Source 9 is the sensor, the same number layerToString() turns into "DVS". Unmerged it feeds
  // two features, so its top is 1.
  EXPECT_EQ(ranges[2].source, 9u);
  EXPECT_EQ(ranges[2].top, 1);
  // Shift 6 with 4 features ends at 6 + 4 - 1 = 9.
  EXPECT_EQ(ranges[3].bottom, 6);
  EXPECT_EQ(ranges[3].top, 9);
}

}  // namespace
}  // namespace tarsk::configuration
