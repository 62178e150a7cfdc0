// The tarsk configuration records in the composable binary archive: the
// sensor layer with its field declared twice, the factory settings with
// their fixed arrays, and the probe-point values.

#include <gtest/gtest.h>

#include <vector>

#include "ruvex/Serialization.h"
#include "tarsk/configuration/TarskConfiguration.h"

namespace tarsk::configuration {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(BinaryFormTest, SensorLayerWritesOffChannelTwiceIn26Bytes) {
  DVSLayerConfig layer;
  layer.destinations[0] = {3, true};
  layer.off_channel = false;
  layer.pooling = {2, 3};
  layer.mirror = {true, false};
  const Bytes expected{3,  1, 0,   0,          // routes
                       0,  1, 0,   0,          // merge, on_channel, off_channel twice
                       0,  1, 0,   0,          // mirror_diagonal, pass_sensor_events, the monitor flags
                       64, 0, 0,   0,   0, 0,  // sensor_timing, current_control_p3 to p7
                       2,  3, 127, 127, 0, 0, 1, 0};
  EXPECT_EQ(ruvex::serializeToBuffer(layer), expected);
}

TEST(BinaryFormTest, SensorLayerReadsTheSecondOffChannelByte) {
  Bytes bytes = ruvex::serializeToBuffer(DVSLayerConfig{});
  ASSERT_EQ(bytes.size(), 26u);
  bytes[6] = 1;
  bytes[7] = 0;
  auto stream = ruvex::sstreamFromBuffer(bytes);
  EXPECT_FALSE(ruvex::deserializeElement<DVSLayerConfig>(stream).off_channel);
  bytes[6] = 0;
  bytes[7] = 1;
  auto again = ruvex::sstreamFromBuffer(bytes);
  EXPECT_TRUE(ruvex::deserializeElement<DVSLayerConfig>(again).off_channel);
}

TEST(BinaryFormTest, FactorySettingsAre143Bytes) {
  FactorySettings settings;
  settings.cnn_layers_settings[8].neuron.macro_read = 9;
  settings.readout[15].reset_delay = 1;
  const Bytes bytes = ruvex::serializeToBuffer(settings);
  ASSERT_EQ(bytes.size(), 143u);
  EXPECT_EQ(bytes[0], 0);  // aer_hs_timing_for_kill_switches
  // Nine 12-byte layer settings: three flags, then kernel, leak and neuron
  // timings of three bytes each.
  EXPECT_EQ((Bytes{bytes.begin() + 1, bytes.begin() + 13}),
            (Bytes{0, 0, 0, 16, 16, 1, 16, 16, 1, 16, 16, 1}));
  EXPECT_EQ(bytes[108], 9);
  EXPECT_EQ((Bytes{bytes.begin() + 109, bytes.begin() + 111}), (Bytes{4, 7}));
  EXPECT_EQ((Bytes{bytes.begin() + 139, bytes.end()}), (Bytes{4, 1, 4, 1}));
  auto stream = ruvex::sstreamFromBuffer(bytes);
  const auto read = ruvex::deserializeElement<FactorySettings>(stream);
  EXPECT_EQ(read.cnn_layers_settings[8].neuron.macro_read, 9);
  EXPECT_EQ(read.readout[15].reset_delay, 1);
}

TEST(BinaryFormTest, ProbePointsTravelAsFourBytes) {
  EXPECT_EQ(ruvex::serializeToBuffer(KernelSectionProbePoint::ConvolutionAnker), (Bytes{2, 0, 0, 0}));
  EXPECT_EQ(ruvex::serializeToBuffer(ProbePointRouter1{31}), (Bytes{0x1F, 0, 0, 0}));
  EXPECT_EQ(ruvex::serializeToBuffer(NeuronProbePoint{-1}), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  CNNLayerProbePoints probes;
  probes.leak = LeakProbePoint::LeakEventCompress;
  EXPECT_EQ(ruvex::serializeToBuffer(probes), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace tarsk::configuration
