// Validation of tarsk2 configurations: the report texts of the checks.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "tarsk2/configuration/TarskConfiguration.h"

namespace tarsk2::configuration {
namespace {

// A change made to the default configuration and the exact report it must bring. An empty report
// stands for a valid configuration.
struct ValidationCase {
  const char* name;
  std::function<void(TarskConfiguration&)> change;
  const char* report;
};

class Tarsk2Validation : public testing::TestWithParam<ValidationCase> {};

// validate writes its findings to the stream and returns the verdict. The last check ties the two
// together: true goes with an empty report, false with a text, so no violation may go unreported.
TEST_P(Tarsk2Validation, ReportsEveryViolation) {
  TarskConfiguration config;
  GetParam().change(config);
  std::ostringstream out;
  const bool valid = validate(config, out);
  EXPECT_EQ(out.str(), GetParam().report);
  EXPECT_EQ(valid, std::string(GetParam().report).empty());
}

// The reports are compared whole, including the space before the newline in the layer lines. They
// read from the inside out: first the broken rule, then the part that holds it, then the enclosing
// configuration where there is such a line.
INSTANTIATE_TEST_SUITE_P(
    Tarsk2, Tarsk2Validation,
    testing::Values(
        ValidationCase{"Default", [](TarskConfiguration&) {}, ""},
        ValidationCase{
            "LowThresholdAboveZero", [](TarskConfiguration& c) { c.cnn_layers[0].threshold_low = 1; },
            "Threshold low must be in [-32768,0]. Actual: 1\nLayer[0] is configured incorrectly \n"},
        ValidationCase{"ReadoutNeuronDelays",
                       [](TarskConfiguration& c) {
                         // Both values of the neuron are set to 9, but the report has a single
                         // range line for it, followed by the index of the neuron.
                         c.factory_config.neurons[3] = {9, 9};
                       },
                       "Neuron clock delay must be in [0,7]. Actual: 9\n"
                       "Readout neuron [3] is configured incorrectly.\n"
                       "Factory configuration is configured incorrectly.\n"},
        ValidationCase{
            "BistReadTiming",
            [](TarskConfiguration& c) { c.debug_config.cnn_layers_config[2].leak_bist_read_timing = 4; },
            "Leak BIST read timing must be in [0,3]. Actual: 4\n"
            "Layer [2] is configured incorrectly.\n"
            "Debug configuration is configured incorrectly.\n"},
        ValidationCase{"ReadoutModes",
                       [](TarskConfiguration& c) {
                         // Both errors are reported, so the check goes on after the first. Their
                         // order is that of the checks and not of these assignments: address
                         // interpretation comes before the P2S mode.
                         c.readout.p2s_input_selection = 4;
                         c.readout.input_address_interpretation = 5;
                       },
                       "Input address interpretation must be in [0,3]. Actual: 5\n"
                       "P2S input mode must be in [0,3]. Actual: 4\n"
                       "Readout layer is configured incorrectly.\n"},
        ValidationCase{
            "OutputWiderThanTheChipTakes",
            [](TarskConfiguration& c) { c.cnn_layers[8].dimensions.input_shape.size.y = 100; },
            "On y floor((feature_size-filter_size+2*zero_padding)/stride+1) must be 100. Actual: 1\n"
            "Layer[8] is configured incorrectly \n"},
        ValidationCase{"SensorCurrent", [](TarskConfiguration& c) { c.factory_config.dvs.current_out4 = 64; },
                       "Current out 4 must be in [0,63]. Actual: 64\n"
                       "Factory configuration is configured incorrectly.\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected size is 1024 * 1024 * 16 = 16777216, so a kernel of size 3 counts as 4 * 4 = 16
// places for each pair of features, not 9. The limit of 16384 is the weight memory of layer 0, the
// index passed to validate.
TEST(Tarsk2LayerValidation, AWeightMemoryBeyondTheLayersReportsItsSize) {
  CnnLayerConfig layer;
  layer.dimensions.kernel_size = 3;
  layer.dimensions.padding = {1, 1};
  layer.dimensions.input_shape.feature_count = 1024;
  layer.dimensions.output_shape.feature_count = 1024;
  std::ostringstream out;
  EXPECT_FALSE(validate(layer, 0, out));
  // Searches for the one line instead of comparing the whole report, so other findings about this
  // layer do not matter. On failure the full report is printed.
  EXPECT_NE(out.str().find("Weight memory requirements 16777216 exceeds 16384\n"), std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace tarsk2::configuration
