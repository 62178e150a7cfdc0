// The tarsk configuration tree: defaults, equality, the reflected member
// order, the probe-point names and the memory needs of a layer.

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "enumnames/EnumNames.h"
#include "ruvex/RegisteredName.h"
#include "tarsk/configuration/TarskConfiguration.h"

namespace tarsk::configuration {
namespace {

// Pins what the rest of the program relies on in the configuration records: default values, which
// members equality looks at, the order of the reflected members, the names behind probe-point
// numbers, and the memory sizes computed from a layer's geometry. The tests are independent, and
// each builds its own configuration. memberNames() walks the member list ruvex holds for a type
// and gathers the names in declaration order, and the reflection test compares that list as a
// whole. layer() further down fills in only the geometry, which is enough for the memory
// functions.
template <class T>
std::vector<std::string> memberNames() {
  // A vector keeps order and repeats, and both are under test: a set would hide that off_channel
  // is declared twice.
  std::vector<std::string> names;
  ruvex::forEach(ruvex::MetaHolder<T>::members, [&](const auto& m) { names.emplace_back(m.name); });
  return names;
}

// The defaults must agree with one another, because a default configuration has to pass validation
// with an empty report. Feature counts and sizes of 1 go with tensors of shape 1 x 1 x 1 x 1 that
// hold a single zero, so changing a default dimension means changing the default tensors with it.
TEST(ConfigurationTest, DefaultConfiguration) {
  const TarskConfiguration config;
  for (const auto& layer : config.cnn_layers) {
    EXPECT_EQ(layer.weights.dimensions, (std::array<std::uint64_t, 4>{1, 1, 1, 1}));
    EXPECT_EQ(layer.weights.values, std::vector<signed char>{0});
    EXPECT_EQ(layer.biases.dimensions, (std::array<std::uint64_t, 1>{1}));
    EXPECT_EQ(layer.neurons_initial_value.dimensions, (std::array<std::uint64_t, 3>{1, 1, 1}));
    EXPECT_EQ(layer.threshold_high, 0);
    EXPECT_EQ(layer.threshold_low, 0);
    EXPECT_TRUE(layer.return_to_zero);
    for (const auto& destination : layer.destinations) {
      EXPECT_FALSE(destination.enable);
      EXPECT_EQ(destination.layer, 0);
      EXPECT_EQ(destination.feature_shift, 0);
      EXPECT_EQ(destination.pooling, 1);
    }
  }
  const auto& dvs = config.dvs_layer;
  // cut is the last index taken, not a size: origin 0 with cut 127 covers 127 - 0 + 1 = 128
  // positions on each axis.
  EXPECT_EQ(dvs.cut, (util::Vec2<std::uint8_t>{127, 127}));
  EXPECT_EQ(dvs.origin, (util::Vec2<std::uint8_t>{0, 0}));
  EXPECT_EQ(dvs.pooling, (util::Vec2<std::uint8_t>{1, 1}));
  EXPECT_EQ(dvs.sensor_timing, 64);
  EXPECT_TRUE(dvs.on_channel);
  EXPECT_TRUE(dvs.off_channel);
  EXPECT_TRUE(dvs.pass_sensor_events);
  EXPECT_TRUE(config.readout.low_pass_filter_32_not_16);
  EXPECT_EQ(config.factory_settings.io_drive_strength, 4);
  EXPECT_TRUE(config.factory_settings.monitor_input_enable);
  // Indices 15 here and 8 below are the last entries of their arrays, so a default that reached
  // only the first entries would show.
  EXPECT_EQ(config.factory_settings.readout[15].clock_delay, 4);
  EXPECT_EQ(config.factory_settings.readout[15].reset_delay, 7);
  EXPECT_EQ(config.factory_settings.cnn_layers_settings[8].kernel.clock_pulse, 16);
  EXPECT_EQ(config.factory_settings.cnn_layers_settings[8].kernel.macro_read, 1);
  EXPECT_EQ(config.debug_config.cnn_layers_config[0].kernel.read_timing, 1);
}

// One edit to a default configuration, and whether the result must still compare equal to an
// untouched default. The edit is a plain function pointer, so the lambdas in the table cannot
// capture anything.
struct EqualityCase {
  const char* name;
  void (*change)(TarskConfiguration&);
  bool equal;
};

// Holds no state of its own; it exists to hand the table's rows to the test body.
class ConfigurationEqualityTest : public testing::TestWithParam<EqualityCase> {};

// Both operators are checked, so != cannot drift away from ==. A row that expects equality proves
// something only if its edit really changes the default: pass_sensor_events is set to false
// because it starts as true, and setting it to true would pass whatever the operator does.
TEST_P(ConfigurationEqualityTest, ComparesOnlyWhatConfiguresTheComputation) {
  TarskConfiguration changed;
  GetParam().change(changed);
  EXPECT_EQ(changed == TarskConfiguration{}, GetParam().equal);
  EXPECT_EQ(changed != TarskConfiguration{}, !GetParam().equal);
}

// The first ten rows are ignored by equality: monitor flags, kill bits, readout, factory settings,
// debug settings and pass_sensor_events. The other thirteen make configurations differ, and they
// cover tensors, thresholds, leak and reset behaviour, dimensions, routes and sensor settings. A
// member added to a record needs a row on the side it belongs to. The row names become test names,
// so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Members, ConfigurationEqualityTest,
    testing::Values(
        EqualityCase{"monitorEnable", [](TarskConfiguration& c) { c.cnn_layers[2].monitor_enable = true; },
                     true},
        EqualityCase{"weightsKillBit",
                     [](TarskConfiguration& c) { c.cnn_layers[2].weights_kill_bit.values[0] = true; }, true},
        EqualityCase{"biasesKillBit",
                     [](TarskConfiguration& c) { c.cnn_layers[2].biases_kill_bit.values[0] = true; }, true},
        EqualityCase{"neuronsKillBit",
                     [](TarskConfiguration& c) { c.cnn_layers[2].neurons_value_kill_bit.values[0] = true; },
                     true},
        EqualityCase{"readout", [](TarskConfiguration& c) { c.readout.threshold = 7; }, true},
        EqualityCase{"factorySettings",
                     [](TarskConfiguration& c) { c.factory_settings.io_drive_strength = 1; }, true},
        EqualityCase{"debugConfig",
                     [](TarskConfiguration& c) { c.debug_config.dvs_probe_point = DVSProbePoint::Pooling; },
                     true},
        EqualityCase{"passSensorEvents",
                     [](TarskConfiguration& c) { c.dvs_layer.pass_sensor_events = false; }, true},
        EqualityCase{"dvsMonitor", [](TarskConfiguration& c) { c.dvs_layer.monitor_enable = true; }, true},
        EqualityCase{"dvsSensorMonitor",
                     [](TarskConfiguration& c) { c.dvs_layer.monitor_sensor_enable = true; }, true},
        EqualityCase{"weights", [](TarskConfiguration& c) { c.cnn_layers[8].weights.values[0] = 1; }, false},
        EqualityCase{"biases", [](TarskConfiguration& c) { c.cnn_layers[8].biases.values[0] = 1; }, false},
        EqualityCase{"neurons",
                     [](TarskConfiguration& c) { c.cnn_layers[8].neurons_initial_value.values[0] = 1; },
                     false},
        EqualityCase{"thresholdHigh", [](TarskConfiguration& c) { c.cnn_layers[0].threshold_high = 1; },
                     false},
        EqualityCase{"thresholdLow", [](TarskConfiguration& c) { c.cnn_layers[0].threshold_low = -1; },
                     false},
        EqualityCase{"returnToZero", [](TarskConfiguration& c) { c.cnn_layers[0].return_to_zero = false; },
                     false},
        EqualityCase{"leakEnable", [](TarskConfiguration& c) { c.cnn_layers[0].leak_enable = true; }, false},
        EqualityCase{"destination",
                     [](TarskConfiguration& c) { c.cnn_layers[0].destinations[1].pooling = 2; }, false},
        EqualityCase{"dimensions", [](TarskConfiguration& c) { c.cnn_layers[0].dimensions.kernel_size = 2; },
                     false},
        EqualityCase{"dvsMerge", [](TarskConfiguration& c) { c.dvs_layer.merge = true; }, false},
        EqualityCase{"dvsCurrent", [](TarskConfiguration& c) { c.dvs_layer.current_control_p7 = 1; }, false},
        EqualityCase{"dvsMirror", [](TarskConfiguration& c) { c.dvs_layer.mirror.y = true; }, false},
        EqualityCase{"dvsDestination", [](TarskConfiguration& c) { c.dvs_layer.destinations[1].layer = 1; },
                     false}),
    [](const auto& info) { return std::string(info.param.name); });

// The binary form follows this order, so moving a member changes the bytes even when the record's
// size stays the same. Swapping return_to_zero and leak_enable, for instance, would pass a size
// check but fails here.
TEST(ReflectionTest, MembersInReflectionOrder) {
  EXPECT_EQ(memberNames<IOShape>(), (std::vector<std::string>{"feature_count", "size"}));
  EXPECT_EQ(memberNames<CNNLayerDimensions>(),
            (std::vector<std::string>{"padding", "stride", "kernel_size", "input_shape", "output_shape"}));
  EXPECT_EQ(memberNames<CNNLayerDestination>(),
            (std::vector<std::string>{"layer", "enable", "feature_shift", "pooling"}));
  EXPECT_EQ(memberNames<CNNLayerConfig>(),
            (std::vector<std::string>{"destinations", "return_to_zero", "leak_enable", "threshold_high",
                                      "threshold_low", "monitor_enable", "dimensions", "weights",
                                      "weights_kill_bit", "biases", "biases_kill_bit",
                                      "neurons_initial_value", "neurons_value_kill_bit"}));
  // The second off_channel pushes what follows up by one: mirror_diagonal is member 5, not 4.
  // Dropping the repeat would shift all later positions and shorten the record by a byte.
  EXPECT_EQ(memberNames<DVSLayerConfig>(),
            (std::vector<std::string>{"destinations", "merge", "on_channel", "off_channel", "off_channel",
                                      "mirror_diagonal",
                                      "pass_sensor_events", "monitor_enable", "monitor_sensor_enable",
                                      "sensor_timing", "current_control_p3", "current_control_p4",
                                      "current_control_p5", "current_control_p6", "current_control_p7",
                                      "pooling", "cut", "origin", "mirror"}));
  EXPECT_EQ(memberNames<ReadoutConfig>(),
            (std::vector<std::string>{"threshold", "low_pass_filter_disable", "low_pass_filter_32_not_16",
                                      "input_address_interpretation"}));
  EXPECT_EQ(memberNames<FactorySettings>(),
            (std::vector<std::string>{"aer_hs_timing_for_kill_switches", "cnn_layers_settings", "readout",
                                      "io_drive_strength", "monitor_input_enable"}));
  EXPECT_EQ(memberNames<CNNLayerFactorySettings>(),
            (std::vector<std::string>{"enable_kernel_skip_memory_cell", "enable_leak_skip_memory_cell",
                                      "enable_neuron_skip_memory_defect", "kernel", "leak", "neuron"}));
  EXPECT_EQ(memberNames<CNNLayerProbePoints>(),
            (std::vector<std::string>{"kernel", "kernel_enable", "neuron", "neuron_enable", "leak",
                                      "leak_enable"}));
  EXPECT_EQ(memberNames<BIST>(),
            (std::vector<std::string>{"memory_sub_block", "word_part", "read_timing", "enable"}));
  EXPECT_EQ(memberNames<DebugConfig>(),
            (std::vector<std::string>{"cnn_layers_config", "dvs_probe_point", "readout", "router0", "router1",
                                      "router2", "router3"}));
  EXPECT_EQ(
      memberNames<TarskConfiguration>(),
      (std::vector<std::string>{"cnn_layers", "dvs_layer", "readout", "factory_settings", "debug_config"}));
  EXPECT_EQ(ruvex::registeredName<TarskConfiguration>(), "tarsk::configuration::TarskConfiguration");
}

// The four enumerations continue one another: value 31 of ProbePointRouter0 is C1ToC0, and router1
// starts out as C2ToC0. The casts go from number to name because the number is what travels, so a
// reordered enumerator is caught even though its name still exists.
TEST(ProbePointTest, RouterListIsSplitIntoFourEnumerationsOf32) {
  EXPECT_EQ(enumnames::enumName(DebugConfig{}.router1), "C2ToC0");
  EXPECT_EQ(enumnames::enumName(DebugConfig{}.router2), "C4ToC3");
  EXPECT_EQ(enumnames::enumName(DebugConfig{}.router3), "C6ToC6");
  EXPECT_EQ(enumnames::enumName(static_cast<ProbePointRouter0>(31)), "C1ToC0");
  EXPECT_EQ(enumnames::enumName(static_cast<ProbePointRouter0>(27)), "IIToDVSPre");
  EXPECT_EQ(enumnames::enumName(static_cast<ProbePointRouter0>(28)), "DVSToC0");
  EXPECT_EQ(enumnames::enumName(static_cast<ProbePointRouter1>(31)), "C3ToC3");
  EXPECT_EQ(enumnames::enumName(static_cast<ProbePointRouter2>(31)), "C5ToC6");
  EXPECT_EQ(enumnames::enumName(static_cast<ProbePointRouter3>(12)), "DVSToReadout");
  EXPECT_EQ(enumnames::enumName(static_cast<ProbePointRouter3>(21)), "C7ToReadout");
  EXPECT_EQ(enumnames::enumName(static_cast<ProbePointRouter3>(31)), "C7ToC8");
  EXPECT_EQ(enumnames::entries<ProbePointRouter3>().size(), 32u);
}

// The name at a known value together with the count of 16 fixes the range. An enumerator inserted
// in the middle would move the name at 15 and raise the count.
TEST(ProbePointTest, SixteenValueEnumerations) {
  EXPECT_EQ(enumnames::enumName(static_cast<KernelSectionProbePoint>(15)), "CompressBlockB");
  EXPECT_EQ(enumnames::enumName(static_cast<NeuronProbePoint>(9)), "NeuronSpikeIn");
  EXPECT_EQ(enumnames::enumName(static_cast<LeakProbePoint>(15)), "LeakEventCompress");
  EXPECT_EQ(enumnames::enumName(static_cast<DVSProbePoint>(3)), "ImageCut_ROI");
  EXPECT_EQ(enumnames::enumName(static_cast<ReadoutProbePoint>(13)), "ReadoutChannel13");
  EXPECT_EQ(enumnames::entries<KernelSectionProbePoint>().size(), 16u);
  EXPECT_EQ(enumnames::entries<ReadoutProbePoint>().size(), 16u);
}

// Output features come first, then input features, then the kernel size used for both axes: 16 x 8
// x 3 x 3. The output size is deliberately not square, 12 by 10, so swapped axes in the neuron
// shape would show.
TEST(DimensionsTest, TensorShapesOfALayer) {
  CNNLayerDimensions d;
  d.kernel_size = 3;
  d.input_shape.feature_count = 8;
  d.output_shape.feature_count = 16;
  d.output_shape.size = {12, 10};
  EXPECT_EQ(d.getWeightsArrayDimensions(), (std::array<std::uint64_t, 4>{16, 8, 3, 3}));
  EXPECT_EQ(d.getBiasesArrayDimensions(), (std::array<std::uint64_t, 1>{16}));
  EXPECT_EQ(d.getNeuronStatesArrayDimensions(), (std::array<std::uint64_t, 3>{16, 12, 10}));
}

// Sets a square geometry and leaves the tensors and the output size at their defaults. The result
// suits the memory functions, which work from the dimensions, but it would generally not pass
// validation, where tensor shapes and output size must match.
CNNLayerConfig layer(std::uint16_t inputFeatures, std::uint16_t outputFeatures, std::uint8_t kernel,
                     std::uint8_t size, std::uint8_t padding, std::uint8_t stride) {
  CNNLayerConfig config;
  auto& d = config.dimensions;
  d.input_shape.feature_count = inputFeatures;
  d.output_shape.feature_count = outputFeatures;
  d.kernel_size = kernel;
  d.input_shape.size = {size, size};
  d.padding = {padding, padding};
  d.stride = {stride, stride};
  return config;
}

// Weights: 8 inputs x 16 outputs x 16, the 3 x 3 = 9 kernel entries rounded up, give 2048.
// Neurons: the output side is (16 - 3 + 2) / 1 + 1 = 16, so 16 features x 16 x 16 give 4096.
TEST(MemoryTest, WorkedExample) {
  const auto config = layer(8, 16, 3, 16, 1, 1);
  EXPECT_EQ(computeWeightMemory(config), 2048u);
  EXPECT_EQ(computeNeuronMemory(config), 4096u);
}

TEST(MemoryTest, RoundsEachFactorUpToAPowerOfTwo) {
  // 5 outputs -> 8, kernel 3 x 3 = 9 -> 16; output 10 x 10 -> 16 x 16.
  const auto config = layer(3, 5, 3, 10, 1, 1);
  // The leading factor is not rounded. The 3 input features stay 3 here, giving 384, and the 5
  // output features stay 5 below, giving 1280; with 5 rounded up to 8 the neurons would need 2048.
  EXPECT_EQ(computeWeightMemory(config), 3u * 8 * 16);
  EXPECT_EQ(computeNeuronMemory(config), 5u * 16 * 16);
  // The output size comes from the input geometry, not from output_shape.
  auto strided = layer(1, 1, 1, 64, 0, 2);
  // A 1 x 1 output shape would need a single word. The expected 32 per axis comes from (64 - 1) /
  // 2 + 1, with the division rounding down.
  strided.dimensions.output_shape.size = {1, 1};
  EXPECT_EQ(computeNeuronMemory(strided), 32u * 32);
}

// With size 2, kernel 5 and padding 1 the span is 2 - 5 + 2 = -1, which leaves no output position
// and so no memory. Size 3 brings the span to exactly 0, which is one position per axis, hence 4
// features x 1 x 1 = 4.
TEST(MemoryTest, AnInputSmallerThanTheKernelNeedsNoNeuronMemory) {
  auto config = layer(1, 4, 5, 2, 1, 1);
  EXPECT_EQ(computeNeuronMemory(config), 0u);
  config.dimensions.input_shape.size = {3, 3};
  EXPECT_EQ(computeNeuronMemory(config), 4u);
}

// No feature or a kernel of size 0 has no logarithm; it counts as one row.
TEST(MemoryTest, ZeroCountsNeedNoExtraAddressBits) {
  // Both rounded factors count as 1 here, so the 3 input features alone remain: 3 x 1 x 1.
  auto config = layer(3, 0, 0, 4, 0, 1);
  EXPECT_EQ(computeWeightMemory(config), 3u);
}

// A stride of 0 has no output size: refused, not divided by.
TEST(MemoryTest, RefusesAStrideOfZero) {
  // Only y is set to zero, so a check that looked at x alone would not be enough to pass.
  auto config = layer(1, 1, 1, 4, 0, 1);
  config.dimensions.stride.y = 0;
  EXPECT_THROW(computeNeuronMemory(config), std::invalid_argument);
}

// A nested list must be rectangular, and its shape has to be checked before the member is touched.
// Otherwise a refused assignment would leave a half-written tensor behind.
TEST(TensorMemberTest, ARaggedNestedListIsRefusedAndTheOldTensorKept) {
  CNNLayerConfig config;
  config.biases = util::tensor::Array<short, 1>(3);
  const auto weights = config.weights;
  // One output, one input and two kernel rows, of lengths 2 and 1; the unequal rows are what gets
  // it refused.
  util::tensor::Nested<signed char, 4> ragged{{{{1, 2}, {3}}}};
  try {
    util::tensor::NestedListAccess<&CNNLayerConfig::weights>::set(config, ragged);
    FAIL() << "accepted";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Input vector dimensions are not consistent.");
  }
  EXPECT_EQ(config.weights, weights);
  // The same accessor takes the list once its rows agree, and the dimensions follow from the
  // nesting instead of from the old 1 x 1 x 1 x 1 shape.
  util::tensor::NestedListAccess<&CNNLayerConfig::weights>::set(config, {{{{1, 2}, {3, 4}}}});
  EXPECT_EQ(config.weights.dimensions, (std::array<std::uint64_t, 4>{1, 1, 2, 2}));
}

}  // namespace
}  // namespace tarsk::configuration
