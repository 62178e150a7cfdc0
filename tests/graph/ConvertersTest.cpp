// Function filters and the converters the node factory makes, on stand-in
// records with the fields and widths of the families' events.

#include <gtest/gtest.h>

#include <memory>
#include <variant>
#include <vector>

#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/Converters.h"
#include "ostrel/Event.h"

namespace {

using namespace graph::nodes;

// Sends one batch of hand-written events through a freshly built converter node and compares what
// reaches the sink with values worked out by hand. convert() does the wiring: it connects node and
// sink, fills the node's input channel, calls apply() once on the test's own thread and drains the
// sink. The records are filled by position, so reordering their fields changes what the tests feed
// in. The last test uses the channels directly, because it compares batch pointers.
struct CameraEvent {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  bool polarity = false;
  std::int64_t timestamp = 0;
};
struct RouterEvent {
  std::uint8_t layer = 0;
  std::uint16_t feature = 0;
  std::uint8_t y = 0;
  std::uint8_t x = 0;
};
// First in InputEvent, so a default-constructed InputEvent holds Other and std::get<RouterEvent>
// throws on it.
struct Other {};
using InputEvent = std::variant<Other, RouterEvent>;

struct DvsEvent {
  bool p = false;
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::uint32_t timestamp = 0;
};
struct Spike {
  std::uint8_t layer = 0;
  std::uint16_t feature = 0;
  std::uint8_t y = 0;
  std::uint8_t x = 0;
  std::uint32_t timestamp = 0;
};
using OutputEvent = std::variant<Spike, DvsEvent>;

struct Helvo1Spike {
  std::uint8_t chipId = 0;
  std::uint8_t coreId = 0;
  std::uint16_t neuronId = 0;
  std::uint32_t timestamp = 0;
};
struct WrapEvent {
  std::uint32_t timestamp = 0;
  bool operator==(const WrapEvent&) const = default;
};
using Helvo1Event = std::variant<Helvo1Spike, WrapEvent>;

// Runs one batch through a freshly built converter node.
template <class In, class Out>
std::vector<Out> convert(std::unique_ptr<vessa::NodeInterface> node, std::vector<In> events) {
  BufferSinkNode<Out> sink;
  EXPECT_TRUE(node->connectTo(sink));
  // The channel comes as a weak_ptr inside a std::any, and any_cast throws unless the type matches
  // exactly. lock() keeps the channel alive through the send.
  auto input = std::any_cast<std::weak_ptr<vessa::Channel<Batch<In>>>>(*node->getInputChannel()).lock();
  input->send(std::make_shared<std::vector<In>>(std::move(events)));
  node->apply();
  return sink.getEvents();
}

struct WindowCase {
  std::uint16_t x, y;
  bool kept;
  std::uint8_t windowX, windowY;
};

class CentreWindow : public ::testing::TestWithParam<WindowCase> {};

TEST_P(CentreWindow, KeepsTheCentral128SquareMovedToTheOrigin) {
  const auto& c = GetParam();
  auto out = convert<CameraEvent, InputEvent>(
      davis346Center128ToChipInputConverter<CameraEvent, InputEvent, RouterEvent>(),
      {CameraEvent{c.x, c.y, true, 0}});
  ASSERT_EQ(out.size(), c.kept ? 1u : 0u);
  // A dropped event leaves no out[0] to look at.
  if (!c.kept) return;
  const auto& routed = std::get<RouterEvent>(out[0]);
  EXPECT_EQ(routed.layer, 13);
  EXPECT_EQ(routed.feature, 1);
  EXPECT_EQ(routed.x, c.windowX);
  EXPECT_EQ(routed.y, c.windowY);
}

// Both sides of each edge: x is kept from 110 to 237 and y from 66 to 193, 128 values each. The
// lower edge is subtracted, so x 150 becomes 40 and y 100 becomes 34.
INSTANTIATE_TEST_SUITE_P(Edges, CentreWindow,
                         ::testing::Values(WindowCase{109, 100, false, 0, 0},
                                           WindowCase{110, 100, true, 0, 34},
                                           WindowCase{237, 100, true, 127, 34},
                                           WindowCase{238, 100, false, 0, 0},
                                           WindowCase{150, 65, false, 0, 0}, WindowCase{150, 66, true, 40, 0},
                                           WindowCase{150, 193, true, 40, 127},
                                           WindowCase{150, 194, false, 0, 0}, WindowCase{0, 0, false, 0, 0}));

struct LowBitsCase {
  std::uint16_t x, y;
  std::uint8_t keptX, keptY;
};

class CameraCoordinates : public ::testing::TestWithParam<LowBitsCase> {};

TEST_P(CameraCoordinates, ChipInputKeepsAllOfTheLow8BitsOfEachCoordinate) {
  const auto& c = GetParam();
  auto routed = convert<CameraEvent, InputEvent>(
      cameraToChipInputConverter<CameraEvent, InputEvent, RouterEvent>(), {CameraEvent{c.x, c.y, false, 0}});
  ASSERT_EQ(routed.size(), 1u);
  const auto& router = std::get<RouterEvent>(routed[0]);
  EXPECT_EQ(router.x, c.keptX);
  EXPECT_EQ(router.y, c.keptY);
  EXPECT_EQ(router.layer, 13);
  EXPECT_EQ(router.feature, 0);

  auto sensed = convert<CameraEvent, OutputEvent>(
      cameraToTarsk2InputConverter<CameraEvent, OutputEvent, DvsEvent>(), {CameraEvent{c.x, c.y, true, 9}});
  ASSERT_EQ(sensed.size(), 1u);
  const auto& dvs = std::get<DvsEvent>(sensed[0]);
  EXPECT_EQ(dvs.x, c.keptX);
  EXPECT_EQ(dvs.y, c.keptY);
  EXPECT_TRUE(dvs.p);
  // The event went in with timestamp 9, which this converter does not carry over.
  EXPECT_EQ(dvs.timestamp, 0u);
}

// 300 - 256 = 44, 456 - 256 = 200 and 383 - 256 = 127 show the high bits being cut. 200 and 130
// must stay as they are; keeping only 7 bits would turn them into 72 and 2.
INSTANTIATE_TEST_SUITE_P(Coordinates, CameraCoordinates,
                         ::testing::Values(LowBitsCase{300, 10, 44, 10}, LowBitsCase{200, 130, 200, 130},
                                           LowBitsCase{130, 456, 130, 200}, LowBitsCase{255, 383, 255, 127}));

TEST(Converters, CameraTimestampKeepsItsLow32Bits) {
  // 2^32 + 5 is cut to 5. The one is 64 bits wide because shifting a 32-bit int by 32 places is
  // undefined.
  auto out = convert<CameraEvent, ostrel::Event>(cameraToOstrelConverter<CameraEvent>(),
                                                 {CameraEvent{3, 4, true, (std::int64_t{1} << 32) + 5}});
  EXPECT_EQ(out, std::vector<ostrel::Event>{ostrel::Event(0, 4, 3, 0, 5, 1)});
}

TEST(Converters, SensorEventsAndSpikesOfOneStream) {
  // The sensor event becomes kind 1 with its polarity last. The spike becomes kind 0, and its
  // feature 9 takes the polarity field.
  auto out = convert<OutputEvent, ostrel::Event>(
      tarskOutputEventToDvsOstrelConverter<OutputEvent, DvsEvent, Spike>(),
      {DvsEvent{true, 5, 7, 100}, Spike{2, 9, 3, 4, 50}});
  EXPECT_EQ(
      out, (std::vector<ostrel::Event>{ostrel::Event(1, 5, 7, 0, 100, 1), ostrel::Event(0, 3, 4, 2, 50, 9)}));
  EXPECT_TRUE((
      convert<OutputEvent, ostrel::Event>(dvsToOstrelConverter<OutputEvent, DvsEvent>(), {Spike{}}).empty()));
}

TEST(Converters, Helvo1NeuronsAsA64By64Picture) {
  auto out = convert<Helvo1Event, ostrel::Event>(
      helvo1EventToOstrelConverter<Helvo1Event, Helvo1Spike>(),
      {Helvo1Spike{0, 0, 0, 1}, Helvo1Spike{3, 3, 255, 2}, Helvo1Spike{0, 1, 17, 3}, WrapEvent{},
       Helvo1Spike{0, 31, 0, 4}, Helvo1Spike{0, 0, 65535, 5}, Helvo1Spike{2, 0, 0, 6},
       Helvo1Spike{1, 2, 0, 7}, Helvo1Spike{0, 0, 16, 8}});
  // A core is a block of 16 by 16 neurons. Bit 0 of the core adds 16 columns and bit 1 adds 16
  // rows; the chip's bits do the same with 32. Rows count down from 63: chip 1, core 2, neuron 0
  // lands in column 32 and row 63 - 16 = 47. The wrap event, core 31 and neuron 65535 have no
  // place in the picture and are dropped.
  EXPECT_EQ(
      out, (std::vector<ostrel::Event>{ostrel::Event(0, 63, 0, 0, 1, 1), ostrel::Event(0, 0, 63, 0, 2, 1),
                                       ostrel::Event(0, 62, 17, 0, 3, 0), ostrel::Event(0, 31, 0, 0, 6, 1),
                                       ostrel::Event(0, 47, 32, 0, 7, 0), ostrel::Event(0, 62, 0, 0, 8, 1)}));
  auto wraps = convert<Helvo1Event, Helvo1Event>(helvo1TimestampWrapEventFilter<Helvo1Event, WrapEvent>(),
                                                 {Helvo1Spike{}, WrapEvent{1}, Helvo1Spike{}, WrapEvent{2}});
  ASSERT_EQ(wraps.size(), 2u);
  EXPECT_EQ(std::get<WrapEvent>(wraps[1]), WrapEvent{2});
}

TEST(FunctionFilter, ForwardPassesTheVeryBatchAndOneResultPerInputBatch) {
  auto node = forward<OutputEvent>();
  BufferSinkNode<OutputEvent> sink;
  vessa::SinkInterface<Batch<OutputEvent>> raw;
  ASSERT_TRUE(node->connectTo(raw));
  auto input =
      std::any_cast<std::weak_ptr<vessa::Channel<Batch<OutputEvent>>>>(*node->getInputChannel()).lock();
  auto output =
      std::any_cast<std::weak_ptr<vessa::Channel<Batch<OutputEvent>>>>(*raw.getInputChannel()).lock();
  // With nothing queued, apply() must send nothing, not even an empty batch.
  node->apply();
  EXPECT_FALSE(output->tryReceive());
  auto first = std::make_shared<std::vector<OutputEvent>>(1);
  auto second = std::make_shared<std::vector<OutputEvent>>();
  input->send(first);
  input->send(second);
  node->apply();
  // Comparing shared pointers proves that the batch was not copied. One apply() handled both
  // queued batches, and the empty one was passed on too.
  EXPECT_EQ(output->tryReceive(), first);
  EXPECT_EQ(output->tryReceive(), second);
}

}  // namespace
