// The tarsk2 records: defaults, equality, binary form, texts and the layer
// memory tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "ruvex/Serialization.h"
#include "support/BinaryForm.h"
#include "support/Hex.h"
#include "tarsk2/configuration/TarskConfiguration.h"
#include "tarsk2/event/InputEvents.h"
#include "tarsk2/event/OutputEvents.h"
#include "util/Vec2Archive.h"
#include "util/tensor/ArrayArchive.h"

namespace tarsk2 {
namespace {

using configuration::TarskConfiguration;
using event::InputEvent;
using testsupport::hex;

TEST(Tarsk2Records, DefaultConfigurationHasTheTarsk2Defaults) {
  const TarskConfiguration config;
  EXPECT_EQ(config.dvs_layer.cut.x, 127);
  EXPECT_EQ(config.dvs_layer.cut.y, 127);
  EXPECT_TRUE(config.dvs_layer.pass_sensor_events);
  EXPECT_TRUE(config.readout.low_pass_filter_32_not_16);
  // The three read timings start at 1 in every layer, not at the zero that value initialization
  // would give.
  for (const auto& layer : config.debug_config.cnn_layers_config) {
    EXPECT_EQ(layer.kernel_bist_read_timing, 1);
    EXPECT_EQ(layer.leak_bist_read_timing, 1);
    EXPECT_EQ(layer.neuron_bist_read_timing, 1);
  }
  const auto& dvs = config.factory_config.dvs;
  // Gathered into one vector of int so that a mismatch prints all ten values together, and as
  // numbers. The order is sensor timing, controls p3 to p7, then outputs 1 to 4.
  EXPECT_EQ((std::vector<int>{dvs.sensor_config_timing, dvs.current_control_p3, dvs.current_control_p4,
                              dvs.current_control_p5, dvs.current_control_p6, dvs.current_control_p7,
                              dvs.current_out1, dvs.current_out2, dvs.current_out3, dvs.current_out4}),
            (std::vector<int>{0, 0, 10, 14, 12, 15, 28, 28, 28, 32}));
  EXPECT_TRUE(config.debug_config.dvs.sensorEnableStartup1);
  EXPECT_FALSE(config.debug_config.dvs.sensorEnableStartup2);
}

// Equality leaves out much of the configuration, so comparing the objects is not enough here. One
// factory value is checked by itself, and writing the copy again must give the same bytes, which
// covers every field that is serialized.
TEST(Tarsk2Records, DefaultConfigurationSurvivesItsBinaryForm) {
  const TarskConfiguration config;
  const auto bytes = ruvex::serializeToBuffer(config);
  const auto back = testsupport::fromBinaryForm<TarskConfiguration>(bytes);
  EXPECT_TRUE(back == config);
  EXPECT_EQ(back.factory_config.dvs.current_out4, 32);
  EXPECT_EQ(ruvex::serializeToBuffer(back), bytes);
}

TEST(Tarsk2Records, EqualityLooksAtTheLayersOnly) {
  const TarskConfiguration base;
  TarskConfiguration other;
  other.readout.threshold = 5;
  other.factory_config.decoder_delay = 1;
  other.debug_config.readout.readout_scan_en = true;
  // Being in a layer is not enough to count: monitor_enable is a layer field, yet the comparison
  // passes over it. The threshold changed below in the same layer does count.
  other.cnn_layers[4].monitor_enable = true;
  EXPECT_TRUE(base == other);
  other.cnn_layers[4].threshold_high = 1;
  EXPECT_FALSE(base == other);
  EXPECT_TRUE(base != other);
  // Starts from a fresh configuration because other already differs, so it could not show that the
  // sensor layer alone makes the difference.
  TarskConfiguration sensor;
  sensor.dvs_layer.merge = true;
  EXPECT_FALSE(base == sensor);
}

TEST(Tarsk2Records, EveryInputAlternativeTravelsUnderItsIndex) {
  // Must list the alternatives in the order of the variant, since the loop takes the position here
  // as the expected index. Moving an alternative in the variant changes the index its bytes carry.
  const std::vector<InputEvent> every{
      event::RouterEvent{},      event::DvsEvent{},           event::KillSensorPixel{},
      event::ResetSensorPixel{}, event::WriteNeuronValue{},   event::ReadNeuronValue{},
      event::WriteWeightValue{}, event::ReadWeightValue{},    event::WriteBiasValue{},
      event::ReadBiasValue{},    event::WriteRegisterValue{}, event::ReadRegisterValue{},
      event::WriteMemoryValue{}, event::ReadMemoryValue{}};
  for (std::size_t index = 0; index < every.size(); ++index) {
    // A vector of one element puts the index at a fixed place: eight bytes of element count come
    // first, then four bytes of index, low byte first. Hence at least 12 bytes, with the index at
    // byte 8.
    const auto bytes = ruvex::serializeToBuffer(std::vector<InputEvent>{every[index]});
    ASSERT_GE(bytes.size(), 12u);
    EXPECT_EQ(bytes[8], index);
  }
  EXPECT_TRUE(testsupport::fromBinaryForm<std::vector<InputEvent>>(ruvex::serializeToBuffer(every)) == every);
  try {
    // A count of one followed by index 0x0E, which is 14. The fourteen alternatives have indices 0
    // to 13, so this is the first one that must be refused.
    testsupport::fromBinaryForm<std::vector<InputEvent>>(hex("01 00 00 00 00 00 00 00  0E 00 00 00"));
    FAIL() << "index 14 read";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "Invalid 'index' selector when deserializing std::variant");
  }
}

TEST(Tarsk2Records, EventTextsAreTheTwinFamilysTexts) {
  // The initializers are layer, feature, y, x: the 3 comes out as y and the 4 as x, although the
  // text names x first.
  EXPECT_EQ(event::Spike({1, 2, 3, 4, 5}).toString(),
            "Spike event layer 1, feature 2, x 4, y 3, timestamp 5");
  EXPECT_EQ(event::RouterEvent({1, 2, 3, 4}).toString(), "Router event layer 1, feature 2, x 4, y 3");
  EXPECT_EQ(event::NeuronValue({3, true, -2}).toString(),
            "NeuronValue event monitorTag 3, kill 1, neuronState -2");
}

struct OutputSizeCase {
  int input, kernel, padding, stride, expected;
};

// The size is floor((input - kernel + 2 * padding) / stride) + 1. The cases give (32 - 3 + 2) / 1
// + 1 = 32, then 29 / 2 rounded down to 14, plus 1 = 15, and last (2 - 3) / 1 + 1 = 0, where the
// kernel is larger than the input.
TEST(Tarsk2Records, OutputSizeOfAConvolution) {
  for (const auto& c :
       {OutputSizeCase{32, 3, 1, 1, 32}, OutputSizeCase{32, 3, 0, 2, 15}, OutputSizeCase{2, 3, 0, 1, 0}}) {
    EXPECT_EQ(getOutputSize(static_cast<std::uint16_t>(c.input), static_cast<std::uint8_t>(c.kernel),
                            static_cast<std::uint8_t>(c.padding), static_cast<std::uint8_t>(c.stride)),
              c.expected);
  }
}

// Both tables have nine entries, for layers 0 to 8, and validation measures a layer against the
// entry for its index. The two differ: layer 5 may hold 65536 weights but only 16384 neurons.
TEST(Tarsk2Records, LayerMemoryTables) {
  const std::vector<std::uint64_t> weights{16384, 16384, 16384, 32768, 32768, 65536, 65536, 16384, 16384};
  const std::vector<std::uint64_t> neurons{65536, 65536, 65536, 32768, 32768, 16384, 16384, 16384, 16384};
  for (std::uint8_t layer = 0; layer < 9; ++layer) {
    EXPECT_EQ(getMaximumWeightMemory(layer), weights[layer]);
    EXPECT_EQ(getMaximumNeuronMemory(layer), neurons[layer]);
  }
  try {
    getMaximumNeuronMemory(9);
    FAIL() << "layer 9 has a table entry";
  } catch (const std::out_of_range& error) {
    // The text is that of std::array::at in libstdc++, so this line holds only with that standard
    // library.
    EXPECT_STREQ(error.what(), "array::at: __n (which is 9) >= _Nm (which is 9)");
  }
}

}  // namespace
}  // namespace tarsk2
