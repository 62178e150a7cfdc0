// Member select, event type filter and splitter on batches of a simulated
// chip's output events.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/EventTypeFilterNode.h"
#include "graph/nodes/MemberSelectNode.h"
#include "graph/nodes/SplittingNode.h"
#include "ostrel/Event.h"
#include "sim/SimEvents.h"
#include "vessa/Wakeup.h"

namespace {

using namespace graph::nodes;
using simchip::event::DvsEvent;
using simchip::event::OutputEvent;
using simchip::event::ProbeValue;
using simchip::event::Spike;
// Channel handles are unpacked from std::any by exact type, so this alias has to name the same
// type the nodes use for their batches.
template <class E>
using Batch = std::shared_ptr<std::vector<E>>;

// The last three values are fixed, so two spikes with the same layer and feature compare equal and
// the tests can write their expected output with this helper.
Spike spike(std::uint8_t layer, std::uint16_t feature = 0) { return Spike{layer, feature, 1, 2, 3}; }

// A filter between a source and a buffer sink.
template <class Node>
struct Bench {
  Bench() {
    source.addDestination(node.getInput());
    node.addDestination(sink.getInput());
  }
  // Writes one batch, runs one step on the calling thread and returns what arrived. Reading
  // empties the sink, so a later pass on the same bench does not see earlier events again; the
  // reset test below depends on that.
  std::vector<OutputEvent> pass(std::vector<OutputEvent> events) {
    source.write(std::move(events));
    node.apply();
    return sink.getEvents();
  }
  BasicSourceNode<OutputEvent> source;
  Node node;
  BufferSinkNode<OutputEvent> sink;
};

// One event against one white list. The list holds unsigned char values while the members may be
// bool, signed or wider, and many of the cases are about that difference.
struct SelectCase {
  const char* name;
  std::vector<unsigned char> whiteList;
  const char* member;
  OutputEvent event;
  bool passes;
};

class MemberSelect : public ::testing::TestWithParam<SelectCase> {};

// A single event goes in, so the result is one event or none.
TEST_P(MemberSelect, JudgesEachEventByItsOwnMemberOfThatName) {
  Bench<MemberSelectNode<OutputEvent>> bench;
  bench.node.setWhiteList(GetParam().whiteList, GetParam().member);
  EXPECT_EQ(bench.pass({GetParam().event}).size(), GetParam().passes ? 1u : 0u);
}

// Values are compared in full, not as bytes. Feature 256 has a low byte of 0 and level -1 would be
// 255 as an unsigned char, yet neither matches a list holding just that value. An event whose type
// lacks the named member is dropped, and so is one where the name differs in case, even though
// layer 0 is listed there.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemberSelect,
    ::testing::Values(SelectCase{"listedLayer", {0, 2}, "layer", spike(2), true},
                      SelectCase{"unlistedLayer", {0, 2}, "layer", spike(1), false},
                      SelectCase{"typeWithoutMember", {0, 2}, "layer", DvsEvent{true, 0, 0, 0}, false},
                      SelectCase{"emptyList", {}, "layer", spike(0), false},
                      SelectCase{"boolTrueIsOne", {1}, "p", DvsEvent{true, 0, 0, 0}, true},
                      SelectCase{"boolFalseIsNotOne", {1}, "p", DvsEvent{false, 0, 0, 0}, false},
                      SelectCase{"negativeIsNot255", {255}, "level", ProbeValue{-1, 0, 0}, false},
                      SelectCase{"signedPositive", {7}, "offset", ProbeValue{0, 7, 0}, true},
                      SelectCase{"wideValueIsNotNarrowed", {0}, "feature", spike(0, 256), false},
                      SelectCase{"wideValueListed", {255}, "feature", spike(0, 255), true},
                      SelectCase{"caseMatters", {0}, "Layer", spike(0), false}),
    [](const auto& info) { return std::string(info.param.name); });

// No list and an empty list are opposite states: without a list everything passes, with an empty
// one nothing does. reset goes back to having no list, not to an empty one.
TEST(MemberSelectNode, PassesEverythingUntilAListIsSetAndAfterReset) {
  Bench<MemberSelectNode<OutputEvent>> bench;
  const std::vector<OutputEvent> mixed{spike(1), DvsEvent{}, ProbeValue{}};
  EXPECT_EQ(bench.pass(mixed), mixed);
  bench.node.setWhiteList({}, "layer");
  EXPECT_TRUE(bench.pass(mixed).empty());
  bench.node.reset();
  EXPECT_EQ(bench.pass(mixed), mixed);
}

TEST(MemberSelectNode, AMissingMemberNameIsRefusedAndTheSelectionInForceStays) {
  Bench<MemberSelectNode<OutputEvent>> bench;
  bench.node.setWhiteList({2}, "layer");
  // The refused list contains 1. Had it been stored before the null name was noticed, spike(1)
  // would pass in the next line.
  EXPECT_THROW(bench.node.setWhiteList({0, 1, 2}, nullptr), std::invalid_argument);
  EXPECT_EQ(bench.pass({spike(2), spike(1), DvsEvent{}}), (std::vector<OutputEvent>{spike(2)}));

  Bench<MemberSelectNode<OutputEvent>> fresh;
  const std::vector<OutputEvent> mixed{spike(1), DvsEvent{}, ProbeValue{}};
  // A refused call must not switch selection on either, or this node would start dropping events
  // with no valid list behind it.
  EXPECT_THROW(fresh.node.setWhiteList({1}, nullptr), std::invalid_argument);
  EXPECT_EQ(fresh.pass(mixed), mixed) << "a node that never had a list still passes everything";
}

TEST(MemberSelectNode, MergesQueuedBatchesAndSendsNothingWhenNothingPasses) {
  Bench<MemberSelectNode<OutputEvent>> bench;
  // Reads the sink's channel itself, since getEvents returns records and would not show how many
  // batches were sent.
  auto channel =
      std::any_cast<std::weak_ptr<vessa::Channel<Batch<OutputEvent>>>>(*bench.sink.getInputChannel()).lock();
  bench.source.write({spike(0)});
  bench.source.write({spike(1)});
  bench.node.apply();
  // Two batches were written before one step, and they leave as a single one: the first read
  // succeeds and the second finds nothing.
  ASSERT_TRUE(channel->tryReceive().has_value());
  EXPECT_FALSE(channel->tryReceive().has_value());
  bench.node.setWhiteList({5}, "layer");
  bench.source.write({spike(0)});
  // The first step has an event that the list rejects, the second has no input at all. Neither may
  // send an empty batch.
  bench.node.apply();
  bench.node.apply();
  EXPECT_FALSE(channel->tryReceive().has_value());
}

using TypeFilter = EventTypeFilterNode<OutputEvent>;

TEST(EventTypeFilterNode, OffersTheVariantAndItsAlternativesByName) {
  TypeFilter node;
  // begin and end come from two separate calls, so getAvailableTypes has to give access to the
  // same container each time. The variant's own name comes first, then its alternatives.
  EXPECT_EQ(std::vector<std::string>(node.getAvailableTypes().begin(), node.getAvailableTypes().end()),
            (std::vector<std::string>{"simchip::event::OutputEvent", "simchip::event::Spike",
                                      "simchip::event::DvsEvent", "simchip::event::ProbeValue"}));
  EXPECT_EQ(node.getDesiredType(), "");
  node.setDesiredType("simchip::event::DvsEvent");
  EXPECT_EQ(node.getDesiredType(), "simchip::event::DvsEvent");
  // The empty string is what getDesiredType returns when nothing is chosen, but it is not accepted
  // as a choice. The message is compared too, hence the try block in place of EXPECT_THROW.
  for (const char* unknown : {"", "simchip::event::spike"}) {
    try {
      node.setDesiredType(unknown);
      FAIL() << unknown;
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), "The desired type: \"" + std::string(unknown) + "\" is unknown!");
    }
  }
  EXPECT_EQ(node.getDesiredType(), "simchip::event::DvsEvent");
  // Choosing the variant itself is how a choice is taken back: the desired type reads as empty
  // again.
  node.setDesiredType("simchip::event::OutputEvent");
  EXPECT_EQ(node.getDesiredType(), "");
}

// One node serves destinations of different batch types. A variant channel gets the chosen events
// still wrapped, a record channel gets them unwrapped if its type is the chosen one, and otherwise
// it gets nothing. Adding the same channel twice, removing it twice or passing null is refused
// with false.
TEST(EventTypeFilterNode, SendsTheChosenKindAsVariantsAndAsRecords) {
  TypeFilter node;
  BufferSinkNode<OutputEvent> variants;
  BufferSinkNode<Spike> spikes;
  BufferSinkNode<DvsEvent> sensor;
  ASSERT_TRUE(node.addDestination(variants.getInputChannel()));
  ASSERT_TRUE(node.addDestination(spikes.getInputChannel()));
  ASSERT_TRUE(node.addDestination(sensor.getInputChannel()));
  EXPECT_FALSE(node.addDestination(spikes.getInputChannel()));
  auto input =
      std::any_cast<std::weak_ptr<vessa::Channel<Batch<OutputEvent>>>>(*node.getInputChannel()).lock();
  input->send(std::make_shared<std::vector<OutputEvent>>(std::vector<OutputEvent>{spike(1), DvsEvent{}}));
  input->send(std::make_shared<std::vector<OutputEvent>>(std::vector<OutputEvent>{spike(2)}));
  node.apply();  // nothing chosen: the input stays queued
  EXPECT_TRUE(variants.getEvents().empty());
  node.setDesiredType("simchip::event::Spike");
  // Both batches waited in the input while no type was chosen, so this one step delivers spikes
  // from each, in the order they were sent.
  node.apply();
  EXPECT_EQ(variants.getEvents(), (std::vector<OutputEvent>{spike(1), spike(2)}));
  EXPECT_EQ(spikes.getEvents(), (std::vector<Spike>{spike(1), spike(2)}));
  EXPECT_TRUE(sensor.getEvents().empty());
  EXPECT_TRUE(node.removeDestination(sensor.getInputChannel()));
  EXPECT_FALSE(node.removeDestination(sensor.getInputChannel()));
  EXPECT_FALSE(node.addDestination(nullptr));
}

// Events kept while no type was chosen pass once one is: the choice wakes a
// runner that sleeps on the node's input.
TEST(EventTypeFilterNode, AChoiceWakesTheWatcherOfItsInput) {
  TypeFilter node;
  auto watcher = std::make_shared<vessa::Wakeup>();
  node.watchInput(watcher);
  // Taken after watchInput, so a count that registering might cause is not mistaken for the
  // wake-up by the choice.
  const auto before = watcher->count();
  node.setDesiredType("simchip::event::Spike");
  EXPECT_GT(watcher->count(), before);
  EXPECT_THROW(node.setDesiredType("simchip::event::spike"), std::runtime_error);
  EXPECT_EQ(watcher->count(), before + 1) << "a refused choice changes nothing";
}

TEST(EventTypeFilterNode, ExpiredDestinationsGoAfterTheNextStep) {
  TypeFilter node;
  std::any stale;
  {
    BufferSinkNode<OutputEvent> gone;
    // Copies the handle, which holds a weak reference. The channel dies with the sink at the end
    // of the block and the copy is left expired.
    stale = *gone.getInputChannel();
  }
  EXPECT_TRUE(node.addDestination(&stale));
  // The handle can no longer be locked, yet it must still be matched with the entry just added.
  EXPECT_TRUE(node.removeDestination(&stale));
  EXPECT_TRUE(node.addDestination(&stale));
  // There is no input and no chosen type, so this step has nothing to send, but it still has to
  // clear out expired entries. The removal after it finds none.
  node.apply();
  EXPECT_FALSE(node.removeDestination(&stale));
}

struct SplitterFixture : ::testing::Test {
  SplitterFixture() {
    // Predicates come first because addDestination refuses a name that has no predicate yet.
    splitter.addPredicate("passthrough", [](ostrel::Event) { return true; });
    splitter.addPredicate("col_greater_100", [](ostrel::Event event) { return event.column > 100; });
    source.addDestination(splitter.getInput());
  }
  static ostrel::Event at(std::uint64_t column) { return ostrel::Event(0, 0, column, 0, 0, 0); }
  BasicSourceNode<ostrel::Event> source;
  SplittingNode<ostrel::Event> splitter;
  BufferSinkNode<ostrel::Event> all;
  BufferSinkNode<ostrel::Event> right;
};

// The bound is strict, so 100 goes to "passthrough" alone and 150 to both. One step handles both
// queued batches and keeps their order.
TEST_F(SplitterFixture, EachDestinationGetsWhatItsPredicatePasses) {
  ASSERT_TRUE(splitter.addDestination("passthrough", all.getInput()));
  ASSERT_TRUE(splitter.addDestination("col_greater_100", right.getInput()));
  source.write({at(50), at(150)});
  source.write({at(100)});
  splitter.apply();
  EXPECT_EQ(all.getEvents(), (std::vector<ostrel::Event>{at(50), at(150), at(100)}));
  EXPECT_EQ(right.getEvents(), std::vector<ostrel::Event>{at(150)});
}

TEST_F(SplitterFixture, RefusesUnknownNamesSecondNamesAndStrangers) {
  EXPECT_FALSE(splitter.addDestination("col_lower_100", all.getInput()));
  ASSERT_TRUE(splitter.addDestination("passthrough", all.getInput()));
  // A channel can be connected under one name at a time; this one already belongs to
  // "passthrough".
  EXPECT_FALSE(splitter.addDestination("col_greater_100", all.getInput()));
  BufferSinkNode<int> otherType;
  EXPECT_FALSE(splitter.addDestination("passthrough", otherType.getInput()));
  EXPECT_FALSE(splitter.removeDestination(right.getInput()));
  EXPECT_TRUE(splitter.removeDestination(all.getInput()));
  // A name in use keeps its first predicate. Replacing it would change what connected destinations
  // receive.
  EXPECT_FALSE(splitter.addPredicate("passthrough", [](ostrel::Event) { return false; }));
}

// The viewer removes a plot by letting its input go; the splitter must not
// keep that channel, and the batches meant for it, alive.
TEST_F(SplitterFixture, AChannelItsOwnerLetsGoLeavesTheSplitter) {
  auto plot = std::make_unique<BufferSinkNode<ostrel::Event>>();
  ASSERT_TRUE(splitter.addDestination("passthrough", plot->getInput()));
  ASSERT_TRUE(splitter.addDestination("col_greater_100", all.getInput()));
  // A weak handle, so that watching the channel does not itself keep it alive.
  const auto plotInput = vessa::detail::channelOf<Batch<ostrel::Event>>(plot->getInputChannel());
  source.write({at(150)});
  // Runs while the plot is still connected, so its batch sits unread in the channel when the plot
  // goes. The channel must expire all the same.
  splitter.apply();
  plot.reset();
  EXPECT_TRUE(plotInput.expired());
  source.write({at(150)});
  // This step meets the dead destination, drops its entry, which leaves a count of 1, and still
  // serves the other one. That sink was not read before, so it holds the events of both steps.
  splitter.apply();
  EXPECT_EQ(splitter.namedDestinationCount(), 1u);
  EXPECT_EQ(all.getEvents(), (std::vector<ostrel::Event>{at(150), at(150)}));
}

// connectTo gives the splitter a destination without a predicate name. A step must pass over it
// without throwing, so that the named destination still gets its event and the unnamed one gets
// nothing.
TEST_F(SplitterFixture, AnUnnamedDestinationDoesNotCostTheOthersTheirEvents) {
  ASSERT_TRUE(splitter.connectTo(right));
  ASSERT_TRUE(splitter.addDestination("passthrough", all.getInput()));
  source.write({at(1)});
  EXPECT_NO_THROW(splitter.apply());
  EXPECT_EQ(all.getEvents().size(), 1u);
  EXPECT_TRUE(right.getEvents().empty());
}

}  // namespace
