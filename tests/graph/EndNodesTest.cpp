// Source and sink nodes: publishing, buffering with its waits, counting, and
// boxed input handles.

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "graph/nodes/BasicSinkNode.h"
#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/EventCounterSink.h"
#include "ostrel/Event.h"
#include "sim/SimEvents.h"
#include "vessa/Channel.h"

namespace {

using namespace graph::nodes;
using simchip::event::OutputEvent;
using simchip::event::Spike;
using std::chrono::milliseconds;

// Connects source nodes straight to sink nodes through their input handles, with no graph between
// them. A written batch waits in the sink's channel until a call on the sink drains it, so most
// tests need no second thread. The buffering sink has two places where events can wait, the
// channel and its own buffer, and several tests depend on which of the two holds them. numbers()
// supplies consecutive values, so a lost, repeated or reordered event shows up; numbers(4, 2) is
// {4, 5}.
std::vector<int> numbers(int from, int count) {
  std::vector<int> values(count);
  for (int i = 0; i < count; ++i) values[i] = from + i;
  return values;
}

TEST(BasicSourceNode, WritesOneSharedBatchAndNothingForAnEmptyVector) {
  BasicSourceNode<int> source;
  BufferSinkNode<int> sink;
  ASSERT_TRUE(source.addDestination(sink.getInput()));
  source.write({});
  EXPECT_TRUE(sink.getEvents().empty());
  source.write(numbers(0, 3));
  EXPECT_EQ(sink.getEvents(), numbers(0, 3));
}

// A batch already shared reaches the destination as that same batch; an empty
// or missing one sends nothing.
TEST(BasicSourceNode, ForwardsASharedBatchAsItIsAndNothingForAnEmptyOne) {
  BasicSourceNode<int> source;
  // A bare channel stands in for a sink node, so that the test can see the pointer that was sent
  // and not only the events.
  const auto destination = std::make_shared<vessa::Channel<std::shared_ptr<std::vector<int>>>>();
  // addDestination() takes a pointer to a std::any that holds a weak_ptr, so the test's own
  // shared_ptr has to keep the channel alive.
  const std::any handle = std::weak_ptr(destination);
  ASSERT_TRUE(source.addDestination(&handle));
  source.forward(nullptr);
  source.forward(std::make_shared<std::vector<int>>());
  EXPECT_FALSE(destination->tryReceive().has_value());
  const auto batch = std::make_shared<std::vector<int>>(numbers(4, 2));
  source.forward(batch);
  const auto received = destination->tryReceive();
  ASSERT_TRUE(received.has_value());
  // Same address, so the batch was handed on without a copy.
  EXPECT_EQ(received->get(), batch.get());
  EXPECT_EQ(**received, (std::vector<int>{4, 5}));
}

TEST(BasicSourceNode, RefusesBoxesOfOtherTypesAndOfNodesThatAreGone) {
  BasicSourceNode<int> source;
  BufferSinkNode<ostrel::Event> otherType;
  EXPECT_FALSE(source.addDestination(otherType.getInput()));
  ruvex::BoxedPtr stale;
  {
    // The inner scope destroys the node while its handle lives on. The handle must notice this by
    // itself and turn invalid.
    BufferSinkNode<int> gone;
    stale = gone.getInput();
    EXPECT_TRUE(stale.isValid());
  }
  EXPECT_FALSE(stale.isValid());
  EXPECT_FALSE(source.addDestination(stale));
  ruvex::BoxedPtr forged = otherType.getInput();
  forged.pid += 1;
  EXPECT_FALSE(source.addDestination(forged));
  EXPECT_FALSE(source.removeDestination(ruvex::BoxedPtr{}));
}

struct BufferFixture : ::testing::Test {
  // Both members are already constructed when this body runs, so the sink has an input to hand
  // out.
  BufferFixture() { source.addDestination(sink.getInput()); }
  BasicSourceNode<int> source;
  BufferSinkNode<int> sink;
};

TEST_F(BufferFixture, GetNEventsHandsOutTheFirstNAndKeepsTheRest) {
  source.write(numbers(0, 8));
  EXPECT_EQ(sink.getNEvents(5, std::nullopt, {}), numbers(0, 5));
  // Only 5, 6 and 7 are left, so the count of 5 cannot be reached; the zero timeout returns them
  // at once instead of waiting for more.
  EXPECT_EQ(sink.getNEvents(5, milliseconds(0), {}), numbers(5, 3));
  source.write(numbers(0, 2));
  // Asking for zero events hands out nothing but still drains the channel into the buffer, which
  // is why isEmpty() is false on the next line.
  EXPECT_TRUE(sink.getNEvents(0, std::nullopt, {}).empty());
  EXPECT_FALSE(sink.isEmpty());
  EXPECT_EQ(sink.getEvents(), numbers(0, 2));
}

TEST_F(BufferFixture, IsEmptyLooksOnlyAtWhatWasDrained) {
  source.write(numbers(0, 1));
  // The event is still in the channel, and isEmpty() does not look there. The wait for zero events
  // below moves it into the buffer without handing it out.
  EXPECT_TRUE(sink.isEmpty());
  sink.waitForNEvents(0, std::nullopt, {});
  EXPECT_FALSE(sink.isEmpty());
}

TEST_F(BufferFixture, BlockingWaitEndsOnTimeoutOrOnArrival) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(sink.getEventsBlocking(milliseconds(50), {}).empty());
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, milliseconds(50));
  // A generous upper bound, so that a busy machine does not fail the test while a wait that
  // ignores its timeout still does.
  EXPECT_LT(waited, milliseconds(500));
  std::thread producer([&] {
    std::this_thread::sleep_for(milliseconds(20));
    source.write(numbers(0, 4));
  });
  // Without a timeout only the producer's write can end this wait. The four events travel as one
  // batch, so they arrive together.
  EXPECT_EQ(sink.getEventsBlocking(std::nullopt, {}), numbers(0, 4));
  producer.join();
}

TEST_F(BufferFixture, StopPredicateEndsAWaitWithoutLosingEvents) {
  int asked = 0;
  source.write(numbers(0, 2));
  // Two of five events are there, so the wait goes on asking until the third answer is true, then
  // returns the two it has.
  EXPECT_EQ(sink.getNEvents(5, std::nullopt, [&] { return ++asked == 3; }), numbers(0, 2));
  EXPECT_EQ(asked, 3);
  // A wait whose count is reached never asks.
  source.write(numbers(0, 1));
  sink.getNEvents(1, std::nullopt, [&] { return ++asked > 0; });
  EXPECT_EQ(asked, 3);
  // An interrupt thrown out of the predicate leaves what was drained buffered.
  source.write(numbers(9, 1));
  // The lambda names its return type because a body that only throws would be deduced as void,
  // which cannot serve as a bool predicate.
  EXPECT_THROW(sink.getNEvents(5, std::nullopt, []() -> bool { throw std::runtime_error("interrupted"); }),
               std::runtime_error);
  EXPECT_EQ(sink.getEvents(), numbers(9, 1));
}

TEST(BasicSinkNode, HandsOutOneBatchPerCall) {
  BasicSourceNode<int> source;
  BasicSinkNode<int> sink;
  ASSERT_TRUE(source.addDestination(sink.getInput()));
  for (int i = 0; i < 5; ++i) source.write(numbers(i, 1));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sink.getEventBuf(), numbers(i, 1));
  EXPECT_TRUE(sink.getEventBuf().empty());
}

// A batch without events, or no batch at all, is not queued: it adds
// nothing, and each call hands out the next batch that holds events.
TEST(BasicSinkNode, QueuesNoBatchWithoutEventsAndNoMissingBatch) {
  BasicSinkNode<int> sink;
  const auto channel =
      std::any_cast<std::weak_ptr<vessa::Channel<std::shared_ptr<std::vector<int>>>>>(sink.getInputChannel())
          ->lock();
  for (int i = 0; i < 1000; ++i) channel->send(std::make_shared<std::vector<int>>());
  channel->send(nullptr);
  // Checked before any call on the sink, so the batches were turned away when sent and not skipped
  // when read.
  EXPECT_FALSE(channel->holdsItems());
  EXPECT_TRUE(sink.getEventBuf().empty());
  channel->send(nullptr);
  channel->send(std::make_shared<std::vector<int>>());
  channel->send(std::make_shared<std::vector<int>>(numbers(3, 2)));
  channel->send(nullptr);
  // A bulk send has to sort out its batches one by one: only the last of these three is queued.
  channel->sendBulk(
      {std::make_shared<std::vector<int>>(), nullptr, std::make_shared<std::vector<int>>(numbers(7, 1))});
  EXPECT_EQ(sink.getEventBuf(), numbers(3, 2));
  EXPECT_EQ(sink.getEventBuf(), numbers(7, 1));
  EXPECT_FALSE(channel->holdsItems());
  EXPECT_TRUE(sink.getEventBuf().empty());
}

TEST(EventCounterSink, CountsSinceThePreviousCall) {
  BasicSourceNode<ostrel::Event> source;
  EventCounterSink<ostrel::Event> counter;
  ASSERT_TRUE(source.addDestination(counter.getInput()));
  EXPECT_EQ(counter.getCount(), 0u);
  source.write(std::vector<ostrel::Event>(3));
  source.write(std::vector<ostrel::Event>(4));
  // The counter counts the batches that apply() takes from its channel, here 3 + 4 events. Reading
  // the count sets it back to zero.
  counter.apply();
  EXPECT_EQ(counter.getCount(), 7u);
  EXPECT_EQ(counter.getCount(), 0u);
}

TEST(RegisteredNames, NodeTemplatesOverTheViewerRecordAndAFamilyVariant) {
  // The name joins the template's name and the event type's registered name, with the namespaces
  // in lower case and underscores between the parts.
  EXPECT_EQ(ruvex::registeredName<EventCounterSink<ostrel::Event>>(), "EventCounterSink_ostrel_event");
  EXPECT_EQ(ruvex::registeredName<BufferSinkNode<OutputEvent>>(),
            "BufferSinkNode_simchip_event_output_event");
  EXPECT_EQ(ruvex::registeredName<BasicSourceNode<OutputEvent>>(),
            "BasicSourceNode_simchip_event_output_event");
  EXPECT_EQ(ruvex::registeredName<BasicSinkNode<OutputEvent>>(), "BasicSinkNode_simchip_event_output_event");
}

TEST(OstrelEvent, ConstructorFillsTheSixFieldsInOrder) {
  // Six different values, so two swapped fields cannot go unnoticed.
  const ostrel::Event event(1, 2, 3, 4, 5, 6);
  EXPECT_EQ(event.kind, 1u);
  EXPECT_EQ(event.row, 2u);
  EXPECT_EQ(event.column, 3u);
  EXPECT_EQ(event.layer, 4u);
  EXPECT_EQ(event.timestamp, 5u);
  EXPECT_EQ(event.polarity, 6u);
}

}  // namespace
