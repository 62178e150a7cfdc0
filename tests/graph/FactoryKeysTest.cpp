// The filter-node factory as the families fill it: every key builds the node
// class or the converter it names, and each converter turns a hand-written
// batch into the records written out below. ("OstrelEventStreamer" is
// registered by the module's graph bindings and checked from Python.)

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "camera/event/DvsEvent.h"
#include "dvs128/event/Events.h"
#include "graph/EventFilterNodeFactory.h"
#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/Converters.h"
#include "graph/nodes/EventCropNode.h"
#include "graph/nodes/EventDecimateNode.h"
#include "graph/nodes/EventRescaleNode.h"
#include "graph/nodes/EventTypeFilterNode.h"
#include "graph/nodes/FunctionFilter.h"
#include "graph/nodes/Helvo1NeuronSelectNode.h"
#include "graph/nodes/MemberSelectNode.h"
#include "helvo1/Helvo1Events.h"
#include "morvic/event/Events.h"
#include "ostrel/Event.h"
#include "tarsk/event/Events.h"
#include "tarsk2/event/InputEvents.h"
#include "tarsk2/event/OutputEvents.h"
#include "tarsk2b/event/OutputEvents.h"
#include "vessa/FilterInterface.h"

namespace {

using graph::nodes::Batch;
using ostrel::Event;
using CameraEvent = camera::event::DvsEvent;

// Asks the one shared factory, so the keys must be registered before a test body runs. The caller
// owns the node. An unknown key gives null, which the callers rely on: a dynamic_cast of null is
// null again, so builds answers false and convert reports a failure instead of crashing.
std::unique_ptr<vessa::NodeInterface> build(const std::string& key) {
  return graph::EventFilterNodeFactory::getInstance().buildEventFilterNode(key);
}

// The node is built and destroyed within the call; just the outcome of the cast leaves it. An
// unknown key and a key that builds some other class both give false.
template <class Node>
bool builds(const std::string& key) {
  const auto node = build(key);
  return dynamic_cast<Node*>(node.get()) != nullptr;
}

// The expected class is a template argument, which a table of values cannot hold. Each case
// therefore stores the matching instance of builds as a function, and one test body can serve node
// classes that share nothing but their interface.
struct NodeClassCase {
  const char* key;
  std::function<bool(const std::string&)> buildsExpectedClass;
};

class FactoryKeyOfANodeClass : public ::testing::TestWithParam<NodeClassCase> {};

TEST_P(FactoryKeyOfANodeClass, BuildsANewNodeOfThatClass) {
  EXPECT_TRUE(GetParam().buildsExpectedClass(GetParam().key));
}

using graph::nodes::EventTypeFilterNode;
using graph::nodes::MemberSelectNode;

// Without a name generator, googletest numbers these cases from 0 in the order written. A case
// added in the middle shifts the numbers of those after it, which matters to test filters that
// name a case.
INSTANTIATE_TEST_SUITE_P(
    Keys, FactoryKeyOfANodeClass,
    ::testing::Values(
        NodeClassCase{"TarskMemberSelect", builds<MemberSelectNode<tarsk::event::OutputEvent>>},
        NodeClassCase{"Tarsk2MemberSelect", builds<MemberSelectNode<tarsk2::event::OutputEvent>>},
        NodeClassCase{"Tarsk2bMemberSelect", builds<MemberSelectNode<tarsk2b::event::OutputEvent>>},
        NodeClassCase{"MorvicMemberSelect", builds<MemberSelectNode<morvic::event::OutputEvent>>},
        NodeClassCase{"TarskEventTypeFilter_OutputEvents",
                      builds<EventTypeFilterNode<tarsk::event::OutputEvent>>},
        NodeClassCase{"MorvicEventTypeFilter_OutputEvents",
                      builds<EventTypeFilterNode<morvic::event::OutputEvent>>},
        NodeClassCase{"DvsEventCrop", builds<graph::nodes::EventCropNode<CameraEvent>>},
        NodeClassCase{"DvsEventDecimate", builds<graph::nodes::EventDecimateNode<CameraEvent>>},
        NodeClassCase{"DvsEventRescale", builds<graph::nodes::EventRescaleNode<CameraEvent>>},
        NodeClassCase{"Helvo1NeuronSelect",
                      builds<graph::nodes::Helvo1NeuronSelectNode<helvo1::Helvo1Event>>}));

class NotAFactoryKey : public ::testing::TestWithParam<const char*> {};

// An unknown key is answered with null, not with an exception. The match is exact: "TarskForward"
// builds a node in the twin tests below, while the same text with a space at the end must not.
// Registering a node under one of the listed keys makes this test fail.
TEST_P(NotAFactoryKey, BuildsNothing) { EXPECT_EQ(build(GetParam()), nullptr); }

// Near misses of real keys (case, a space, the other twin's spelling) and the
// dvs128 filters, which graphs do not make.
INSTANTIATE_TEST_SUITE_P(Keys, NotAFactoryKey,
                         ::testing::Values("", "tarskMemberSelect", "CameraToTarskInput",
                                           "cameraToTarsk2bInput", "TarskForward ", "Tarsk2bForward",
                                           "Davis346Center128ToTarsk2Input", "Dvs128MemberSelect",
                                           "Dvs128EventTypeFilter_OutputEvents",
                                           "Tarsk2EventTypeFilter_OutputEvents",
                                           "Helvo1TimestampWrapFilter"));

// Builds the key's node, which must be a function filter from batches of In to
// batches of Out, and runs one batch through it.
template <class In, class Out>
std::vector<Out> convert(const std::string& key, std::vector<In> events) {
  // Owns the node until the function returns; filter below is just a typed view of it.
  const auto node = build(key);
  auto* filter = dynamic_cast<graph::nodes::FunctionFilter<Batch<In>, Batch<Out>>*>(node.get());
  // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
  // return. The check that follows does the early exit, and the empty result then usually fails
  // the caller's comparison as well.
  EXPECT_NE(filter, nullptr) << key << " is not a filter of the expected batches";
  if (filter == nullptr) return {};
  graph::nodes::BufferSinkNode<Out> sink;
  // The sink has to be connected before apply runs, or the converted batch has nowhere to go.
  EXPECT_TRUE(filter->connectTo(sink));
  // The channel handle travels as a std::any holding a weak_ptr. any_cast needs that exact type
  // and throws std::bad_any_cast for a channel of any other batch type.
  auto input = std::any_cast<std::weak_ptr<vessa::Channel<Batch<In>>>>(*filter->getInputChannel()).lock();
  input->send(std::make_shared<std::vector<In>>(std::move(events)));
  // Runs the conversion on the calling thread. The sink is read right after, so the output must
  // have been delivered by the time apply returns.
  filter->apply();
  return sink.getEvents();
}

// Takes x before y, while the viewer records and the routed events below are written with the row
// first. The swapped order in the expected values is intended.
CameraEvent cameraEvent(std::uint16_t x, std::uint16_t y, bool polarity, std::int64_t timestamp = 0) {
  CameraEvent event;
  event.x = x;
  event.y = y;
  event.polarity = polarity;
  event.timestamp = timestamp;
  return event;
}

// The first time is 4294967301 = 2^32 + 5, so its low 32 bits are 5. Coordinates are not cut here:
// x = 300 arrives as column 300, unlike in the converters to chip input, which keep 8 bits.
TEST(FactoryKeys, CameraEventsBecomeViewerRecordsWithTheLow32BitsOfTheirTime) {
  EXPECT_EQ((convert<CameraEvent, Event>("CameraToOstrelConverter", {cameraEvent(3, 4, true, 4294967301),
                                                                     cameraEvent(300, 200, false, 7)})),
            (std::vector<Event>{Event(0, 4, 3, 0, 5, 1), Event(0, 200, 300, 0, 7, 0)}));
}

// Each test of this suite is compiled and run once per twin, with TypeParam as the struct that
// names the twin's event types and its part of the keys.
template <class Twin>
class TwinFactoryKeys : public ::testing::Test {};

struct TarskTwin {
  // Goes into the keys as it stands, at the front ("TarskForward") or in the middle
  // ("cameraToTarskInput"), so its spelling and capital must match the registered keys.
  static constexpr const char* title = "Tarsk";
  using OutputEvent = tarsk::event::OutputEvent;
  using InputEvent = tarsk::event::InputEvent;
  using Spike = tarsk::event::Spike;
  using DvsEvent = tarsk::event::DvsEvent;
  using RouterEvent = tarsk::event::RouterEvent;
};
struct MorvicTwin {
  static constexpr const char* title = "Morvic";
  using OutputEvent = morvic::event::OutputEvent;
  using InputEvent = morvic::event::InputEvent;
  using Spike = morvic::event::Spike;
  using DvsEvent = morvic::event::DvsEvent;
  using RouterEvent = morvic::event::RouterEvent;
};
using Twins = ::testing::Types<TarskTwin, MorvicTwin>;
TYPED_TEST_SUITE(TwinFactoryKeys, Twins);

// Compares the shared pointers, not the records: the batch that comes out must be the same object
// that went in. A filter that copied the vector would fail although the contents are equal.
TYPED_TEST(TwinFactoryKeys, ForwardPassesTheVeryBatchOn) {
  using Out = typename TypeParam::OutputEvent;
  const auto node = build(std::string(TypeParam::title) + "Forward");
  auto* filter = dynamic_cast<graph::nodes::FunctionFilter<Batch<Out>, Batch<Out>>*>(node.get());
  ASSERT_NE(filter, nullptr);
  // A plain sink whose channel is read directly. BufferSinkNode hands back records, which would
  // not show whether the batch itself was passed on.
  vessa::SinkInterface<Batch<Out>> sink;
  ASSERT_TRUE(filter->connectTo(sink));
  auto input = std::any_cast<std::weak_ptr<vessa::Channel<Batch<Out>>>>(*filter->getInputChannel()).lock();
  auto output = std::any_cast<std::weak_ptr<vessa::Channel<Batch<Out>>>>(*sink.getInputChannel()).lock();
  const auto batch = std::make_shared<std::vector<Out>>(2);
  input->send(batch);
  filter->apply();
  EXPECT_EQ(output->tryReceive(), batch);
}

// The spike comes first and must vanish without leaving a gap. Layers 9 and 10 both become 0 in
// the viewer records, and p becomes the polarity, 1 or 0.
TYPED_TEST(TwinFactoryKeys, OnlySensorEventsReachTheViewerWithoutTheirLayer) {
  using Out = typename TypeParam::OutputEvent;
  using Dvs = typename TypeParam::DvsEvent;
  using Spike = typename TypeParam::Spike;
  Dvs on;
  on.p = true;
  on.y = 5;
  on.x = 7;
  on.layer = 9;
  on.timestamp = 100;
  // p keeps its default here, and the expected polarity of 0 depends on that default being false.
  Dvs off;
  off.y = 2;
  off.x = 3;
  off.layer = 10;
  off.timestamp = 4;
  EXPECT_EQ((convert<Out, Event>(std::string(TypeParam::title) + "DvsToOstrelConverter",
                                 {Spike{2, 9, 3, 4, 50}, on, off})),
            (std::vector<Event>{Event(0, 5, 7, 0, 100, 1), Event(0, 2, 3, 0, 4, 0)}));
}

// Builds the event a camera converter should produce: always layer 13, with the camera's polarity
// as the feature. Members not set here keep their defaults, so the converter has to leave them at
// the same values for the comparison to hold.
template <class RouterEvent>
RouterEvent routed(std::uint16_t feature, std::uint8_t y, std::uint8_t x) {
  RouterEvent event;
  event.layer = 13;
  event.feature = feature;
  event.y = y;
  event.x = x;
  return event;
}

// x = 300 does not fit in 8 bits and becomes 300 - 256 = 44; it wraps and is neither clamped nor
// dropped. Polarity false and true turn into features 0 and 1.
TYPED_TEST(TwinFactoryKeys, CameraEventsEnterTheSensorLayerWithTheirLow8Bits) {
  using In = typename TypeParam::InputEvent;
  using Router = typename TypeParam::RouterEvent;
  EXPECT_EQ((convert<CameraEvent, In>(std::string("cameraTo") + TypeParam::title + "Input",
                                      {cameraEvent(300, 10, false), cameraEvent(5, 6, true)})),
            (std::vector<In>{routed<Router>(0, 10, 44), routed<Router>(1, 6, 5)}));
}

// The window covers x from 110 to 237 and y from 66 to 193, 128 values each way, both ends
// included. Its corners map to (0, 0) and (127, 127), and x = 150, y = 100 becomes x = 40, y = 34.
// The events with x of 109 or 238 and y of 65 or 194 miss the window by one and must be dropped.
TYPED_TEST(TwinFactoryKeys, TheCentreWindowMovesToTheOriginAndDropsTheRest) {
  using In = typename TypeParam::InputEvent;
  using Router = typename TypeParam::RouterEvent;
  EXPECT_EQ(
      (convert<CameraEvent, In>(
          std::string("Davis346Center128To") + TypeParam::title + "Input",
          {cameraEvent(109, 100, true), cameraEvent(110, 66, true), cameraEvent(237, 193, false),
           cameraEvent(238, 100, true), cameraEvent(150, 65, true), cameraEvent(150, 194, true),
           cameraEvent(0, 0, true), cameraEvent(150, 100, true)})),
      (std::vector<In>{routed<Router>(1, 0, 0), routed<Router>(0, 127, 127), routed<Router>(1, 34, 40)}));
}

// Layers 13 and 4 both end up as 0, and the filter value between the two sensor events produces no
// record.
TEST(FactoryKeys, Dvs128SensorEventsReachTheViewerWithoutTheirLayer) {
  namespace event = dvs128::event;
  EXPECT_EQ((convert<event::OutputEvent, Event>(
                "Dvs128DvsToOstrelConverter",
                {event::DvsEvent{13, true, 2, 7, 1}, event::FilterValueCurrent{301, 9, 8},
                 event::DvsEvent{4, false, 127, 0, 2}})),
            (std::vector<Event>{Event(0, 2, 7, 0, 1, 1), Event(0, 127, 0, 0, 2, 0)}));
}

// Kept apart from the twin suite because this converter shows spikes too, where the twins'
// converter drops them.
template <class Family>
class SpikingFactoryKeys : public ::testing::Test {};

struct Tarsk2Family {
  using OutputEvent = tarsk2::event::OutputEvent;
  using Spike = tarsk2::event::Spike;
  using DvsEvent = tarsk2::event::DvsEvent;
  using RegisterValue = tarsk2::event::RegisterValue;
  static constexpr const char* key = "Tarsk2DvsToOstrelConverter";
};
struct Tarsk2bFamily {
  using OutputEvent = tarsk2b::event::OutputEvent;
  using Spike = tarsk2b::event::Spike;
  using DvsEvent = tarsk2b::event::DvsEvent;
  using RegisterValue = tarsk2b::event::RegisterValue;
  static constexpr const char* key = "Tarsk2bDvsToOstrelConverter";
};
using SpikingFamilies = ::testing::Types<Tarsk2Family, Tarsk2bFamily>;
TYPED_TEST_SUITE(SpikingFactoryKeys, SpikingFamilies);

// The same record fields carry different things for the two kinds. A sensor event gives kind 1,
// layer 0 and its polarity; the spike gives kind 0, its layer 2, and its feature 9 in the polarity
// field. The register value in between gives no record.
TYPED_TEST(SpikingFactoryKeys, SensorEventsAreKindOneAndSpikesKindZeroWithLayerAndFeature) {
  using Out = typename TypeParam::OutputEvent;
  using Dvs = typename TypeParam::DvsEvent;
  using Spike = typename TypeParam::Spike;
  EXPECT_EQ((convert<Out, Event>(TypeParam::key, {Dvs{true, 5, 7, 100}, typename TypeParam::RegisterValue{},
                                                  Spike{2, 9, 3, 4, 50}})),
            (std::vector<Event>{Event(1, 5, 7, 0, 100, 1), Event(0, 3, 4, 2, 50, 9)}));
}

// Both coordinates are cut to their low 8 bits: x = 300 becomes 44 and y = 258 becomes 2. The
// times 99 and 5 are replaced by 0.
TEST(FactoryKeys, CameraEventsBecomeTarsk2SensorInputWithoutTime) {
  namespace event = tarsk2::event;
  EXPECT_EQ(
      (convert<CameraEvent, event::InputEvent>(
          "cameraToTarsk2Input", {cameraEvent(300, 10, true, 99), cameraEvent(4, 258, false, 5)})),
      (std::vector<event::InputEvent>{event::DvsEvent{true, 10, 44, 0}, event::DvsEvent{false, 2, 4, 0}}));
}

// The spike with all numbers 0 lands at row 63, column 0, and the one with 3, 3 and 255 in the
// opposite corner, row 0, column 63. Counting up to those numbers gives 4 x 4 x 256 = 4096 places,
// exactly 64 x 64. Times pass unchanged, and the wrap event draws nothing.
TEST(FactoryKeys, Helvo1SpikesAreDrawnAsA64By64Picture) {
  EXPECT_EQ(
      (convert<helvo1::Helvo1Event, Event>("Helvo1EventToOstrelConverter",
                                           {helvo1::Spike{0, 0, 0, 1}, helvo1::TimestampWrapEvent{9},
                                            helvo1::Spike{3, 3, 255, 2}, helvo1::Spike{0, 1, 17, 3}})),
      (std::vector<Event>{Event(0, 63, 0, 0, 1, 1), Event(0, 0, 63, 0, 2, 1), Event(0, 62, 17, 0, 3, 0)}));
}

// Input and output are the same variant type, so the wraps stay events of the chip and are not
// turned into viewer records. The key is close to "Helvo1TimestampWrapFilter", which the test of
// unknown keys expects to build nothing.
TEST(FactoryKeys, Helvo1TimestampWrapsAreKeptInOrderAndSpikesDropped) {
  EXPECT_EQ((convert<helvo1::Helvo1Event, helvo1::Helvo1Event>(
                "Helvo1TimestampWrapEventFilter", {helvo1::Spike{1, 2, 3, 4}, helvo1::TimestampWrapEvent{7},
                                                   helvo1::Spike{}, helvo1::TimestampWrapEvent{8}})),
            (std::vector<helvo1::Helvo1Event>{helvo1::TimestampWrapEvent{7}, helvo1::TimestampWrapEvent{8}}));
}

}  // namespace
