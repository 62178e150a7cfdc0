// The binary form of tarsk and morvic configurations and event batches as they
// travel in call arguments and results; golden bytes written out from the
// layout tables.
//
// Two layout tables disagree on the sensor layer: one writes each of its
// members once (25 bytes, a default configuration of 3518 bytes), the other
// lists off_channel twice (26 bytes, 3519). The records' reflection declares
// off_channel twice, as the chip's peers count it in member positions, JSON
// and the binary form, so 26 and 3519 hold.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "morvic/configuration/MorvicConfiguration.h"
#include "morvic/event/Events.h"
#include "ruvex/Serialization.h"
#include "support/BinaryForm.h"
#include "support/Hex.h"
#include "tarsk/configuration/TarskConfiguration.h"
#include "tarsk/event/Events.h"

using testsupport::hex;

namespace {

namespace tc = tarsk::configuration;
namespace te = tarsk::event;

TEST(TarskWireForm, EventBatchesAreACountThenIndexAndMembersOfEachEvent) {
  EXPECT_EQ(ruvex::serializeToBuffer(std::vector<te::InputEvent>{}), hex("00 00 00 00 00 00 00 00"));
  const std::vector<te::OutputEvent> spike{te::Spike{1, 2, 3, 4, 5}};
  const auto spikeBytes = hex("01 00 00 00 00 00 00 00 00 00 00 00 01 02 00 03 04 05 00 00 00");
  EXPECT_EQ(ruvex::serializeToBuffer(spike), spikeBytes);
  EXPECT_EQ(ruvex::serializeToBuffer(std::vector<te::InputEvent>{te::Spike{1, 2, 3, 4, 5}}), spikeBytes);
  EXPECT_EQ(testsupport::fromBinaryForm<std::vector<te::OutputEvent>>(spikeBytes), spike);
  EXPECT_EQ(ruvex::serializeToBuffer(std::vector<te::InputEvent>{te::ResetSensorPixel{}}),
            hex("01 00 00 00 00 00 00 00 03 00 00 00"));
  // Elements are not grouped by kind.
  EXPECT_EQ(ruvex::serializeToBuffer(std::vector<te::InputEvent>{te::ReadProbe{7}, te::KillSensorPixel{1, 2},
                                                                  te::ReadProbe{8}}),
            hex("03 00 00 00 00 00 00 00 0e 00 00 00 07 02 00 00 00 01 02 0e 00 00 00 08"));
}

// The bytes of a batch holding one default event of the alternative.
template <class Event>
std::size_t batchBytes(std::size_t index) {
  std::vector<Event> batch(1);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((I == index ? (batch[0] = std::variant_alternative_t<I, Event>{}, 0) : 0), ...);
  }(std::make_index_sequence<std::variant_size_v<Event>>{});
  return ruvex::serializeToBuffer(batch).size();
}

TEST(TarskWireForm, EachOutputAlternativeTakesItsBytesAfterTheIndex) {
  // Count (8) and index (4), then the members; morvic's sensor, input-interface
  // and neuron, bias and weight read-backs carry their timestamp too.
  const std::size_t tarskBytes[] = {9, 4, 5, 4, 4, 3, 8, 9, 11, 2, 4};
  const std::size_t morvicBytes[] = {9, 8, 9, 8, 8, 7, 8, 9, 11, 2, 4};
  for (std::size_t i = 0; i < 11; ++i) {
    EXPECT_EQ(batchBytes<te::OutputEvent>(i), 12 + tarskBytes[i]) << i;
    EXPECT_EQ(batchBytes<morvic::event::OutputEvent>(i), 12 + morvicBytes[i]) << i;
  }
  const std::size_t inputBytes[] = {9, 5, 2, 0, 8, 6, 7, 6, 8, 6, 4, 2, 5, 3, 1};
  for (std::size_t i = 0; i < 15; ++i) {
    EXPECT_EQ(batchBytes<te::InputEvent>(i), 12 + inputBytes[i]) << i;
    EXPECT_EQ(batchBytes<morvic::event::InputEvent>(i), 12 + inputBytes[i]) << i;
  }
}

TEST(TarskWireForm, AMorvicSensorEventKeepsItsTimestampAndATarskOneLosesIt) {
  te::DvsEvent tarskEvent;
  tarskEvent.timestamp = 77;
  const auto tarskRead = testsupport::fromBinaryForm<std::vector<te::OutputEvent>>(
      ruvex::serializeToBuffer(std::vector<te::OutputEvent>{tarskEvent}));
  EXPECT_EQ(std::get<te::DvsEvent>(tarskRead.at(0)).timestamp, 0u);
  morvic::event::DvsEvent morvicEvent;
  morvicEvent.timestamp = 77;
  const auto morvicRead = testsupport::fromBinaryForm<std::vector<morvic::event::OutputEvent>>(
      ruvex::serializeToBuffer(std::vector<morvic::event::OutputEvent>{morvicEvent}));
  EXPECT_EQ(std::get<morvic::event::DvsEvent>(morvicRead.at(0)).timestamp, 77u);
}

TEST(TarskWireForm, BadAlternativeIndicesAndShortDataAreRefusedWithTheArchivesTexts) {
  const auto read = [](const char* bytes) {
    try {
      testsupport::fromBinaryForm<std::vector<te::InputEvent>>(hex(bytes));
    } catch (const std::exception& error) {
      return std::string(error.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(read("01 00 00 00 00 00 00 00 0f 00 00 00"), "Invalid 'index' selector when deserializing std::variant");
  EXPECT_EQ(read("01 00 00 00 00 00 00 00 ff ff ff ff"), "Error traversing variant during load");
  EXPECT_EQ(read("01 00 00 00 00 00 00 00 0e 00"), "Failed to read 4 bytes from input stream! Read 2");
}

TEST(TarskWireForm, DefaultSensorLayerIsItsTwentySixBytes) {
  const auto bytes = hex("00 00 00 00 00 01 01 01 00 01 00 00 40 00 00 00 00 00 01 01 7f 7f 00 00 00 00");
  EXPECT_EQ(ruvex::serializeToBuffer(tc::DVSLayerConfig{}), bytes);
  EXPECT_EQ(ruvex::serializeToBuffer(morvic::configuration::DVSLayerConfig{}), bytes);
}

TEST(TarskWireForm, RecordsHaveTheSizesOfTheLayoutTables) {
  EXPECT_EQ(ruvex::serializeToBuffer(tc::DebugConfig{}).size(), 267u);
  EXPECT_EQ(ruvex::serializeToBuffer(tc::FactorySettings{}).size(), 143u);
  EXPECT_EQ(ruvex::serializeToBuffer(tc::ReadoutConfig{}).size(), 5u);
  EXPECT_EQ(ruvex::serializeToBuffer(tc::CNNLayerDebugConfig{}).size(), 27u);
  EXPECT_EQ(ruvex::serializeToBuffer(tc::CNNLayerProbePoints{}).size(), 15u);
  EXPECT_EQ(ruvex::serializeToBuffer(tc::BIST{}).size(), 4u);
  EXPECT_EQ(ruvex::serializeToBuffer(tc::CNNLayerDimensions{}).size(), 13u);
  EXPECT_EQ(ruvex::serializeToBuffer(tc::CNNLayerDestination{}).size(), 5u);
  // A layer whose six tensors hold one value each.
  EXPECT_EQ(ruvex::serializeToBuffer(tc::CNNLayerConfig{}).size(), 342u);
}

TEST(TarskWireForm, DefaultConfigurationTakesItsBytesAndGrowsByItsTensorsOnly) {
  EXPECT_EQ(ruvex::serializeToBuffer(tc::TarskConfiguration{}).size(), 3519u);
  EXPECT_EQ(ruvex::serializeToBuffer(morvic::configuration::MorvicConfiguration{}).size(), 3519u);
  tc::TarskConfiguration bigger;
  bigger.cnn_layers[4].biases.dimensions[0] = 6;
  bigger.cnn_layers[4].biases.values.resize(6);
  EXPECT_EQ(ruvex::serializeToBuffer(bigger).size(), 3519u + 5 * 2);
  const auto read = testsupport::fromBinaryForm<tc::TarskConfiguration>(ruvex::serializeToBuffer(bigger));
  EXPECT_EQ(ruvex::serializeToBuffer(read), ruvex::serializeToBuffer(bigger));
}

}  // namespace
