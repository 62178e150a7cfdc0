// A running event filter graph that gets no input: its runner sleeps, its
// camera nodes send nothing, its sink does not fill up; an event that then
// arrives passes at once and in order, and stop ends the sleep.

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/event/DvsEvent.h"
#include "graph/EventFilterGraph.h"
#include "graph/EventFilterNodeFactory.h"
#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/EventCounterSink.h"
#include "graph/nodes/EventCropNode.h"
#include "graph/nodes/EventDecimateNode.h"
#include "graph/nodes/EventRescaleNode.h"
#include "graph/nodes/FilterNode.h"
#include "vessa/Channel.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using camera::event::DvsEvent;
using Batch = std::shared_ptr<std::vector<DvsEvent>>;

std::atomic<int> countedSteps{0};

// Passes camera events on and counts the passes of the graph it is in.
class CountingForward : public graph::nodes::FilterNode<Batch> {
 public:
  void apply() override {
    countedSteps.fetch_add(1);
    while (auto batch = inputChannel->tryReceive()) forwardResult(*batch);
  }
};

GRAPH_REGISTER_FILTER_NODE("IdleTestCrop",
                           graph::defaultConstructibleFilter<graph::nodes::EventCropNode<DvsEvent>>);
GRAPH_REGISTER_FILTER_NODE("IdleTestDecimate",
                           graph::defaultConstructibleFilter<graph::nodes::EventDecimateNode<DvsEvent>>);
GRAPH_REGISTER_FILTER_NODE("IdleTestRescale",
                           graph::defaultConstructibleFilter<graph::nodes::EventRescaleNode<DvsEvent>>);
GRAPH_REGISTER_FILTER_NODE("IdleTestCounting", graph::defaultConstructibleFilter<CountingForward>);

DvsEvent at(std::uint16_t x, std::uint16_t y, std::int64_t timestamp) {
  DvsEvent event;
  event.x = x;
  event.y = y;
  event.timestamp = timestamp;
  return event;
}

std::shared_ptr<vessa::Channel<Batch>> inputOf(const vessa::NodeInterface& node) {
  return std::any_cast<std::weak_ptr<vessa::Channel<Batch>>>(node.getInputChannel())->lock();
}

bool holdsBatches(const vessa::NodeInterface& sink) { return inputOf(sink)->holdsItems(); }

Batch batchOf(std::vector<DvsEvent> events) {
  return std::make_shared<std::vector<DvsEvent>>(std::move(events));
}

class IdleCameraGraph : public testing::TestWithParam<const char*> {};

// The sink is never drained while the graph runs: every batch a node sent
// would still be queued in it.
TEST_P(IdleCameraGraph, ANodeWithItsSinkSendsNothingWhileNoEventComes) {
  graph::EventFilterGraph graph;
  const auto node = graph.addFilterNodeOrRaise(GetParam());
  graph::nodes::BufferSinkNode<DvsEvent> sink;
  graph.addDestinationOrRaise(node, sink.getInput());
  ASSERT_TRUE(graph.start());
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(holdsBatches(sink));
  EXPECT_TRUE(sink.isEmpty());
  EXPECT_TRUE(graph.stop());
  EXPECT_TRUE(sink.getEvents().empty());
}

// After a while of sleeping, events written one batch at a time arrive at the
// sink, all of them, in order.
TEST_P(IdleCameraGraph, EventsThatArriveAtTheSleepingGraphPassInOrder) {
  graph::EventFilterGraph graph;
  const auto node = graph.addFilterNodeOrRaise(GetParam());
  graph::nodes::BasicSourceNode<DvsEvent> source;
  graph::nodes::BufferSinkNode<DvsEvent> sink;
  ASSERT_TRUE(source.addDestination(graph.getNodeInputOrRaise(node)));
  graph.addDestinationOrRaise(node, sink.getInput());
  ASSERT_TRUE(graph.start());
  std::vector<std::int64_t> received;
  for (std::int64_t round = 0; round < 20; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 == 0 ? 30 : round % 3));
    source.write({at(1, 2, 2 * round), at(3, 4, 2 * round + 1)});
    for (const auto& event : sink.getNEvents(2, 20s, {})) received.push_back(event.timestamp);
    ASSERT_EQ(received.size(), static_cast<std::size_t>(2 * round + 2)) << "round " << round;
  }
  EXPECT_TRUE(graph.stop());
  for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i], static_cast<std::int64_t>(i));
}

INSTANTIATE_TEST_SUITE_P(CameraNodes, IdleCameraGraph,
                         testing::Values("IdleTestCrop", "IdleTestDecimate", "IdleTestRescale"),
                         [](const auto& info) { return std::string(info.param); });

TEST(IdleGraph, TheRunnerMakesFewPassesWhileNoInputComes) {
  graph::EventFilterGraph graph;
  graph.addFilterNodeOrRaise("IdleTestCounting");
  countedSteps = 0;
  ASSERT_TRUE(graph.start());
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(graph.stop());
  // A pass per idle interval, ten in that time, and a few more while the
  // runner falls asleep; a runner that spins makes tens of thousands, even
  // under a sanitizer.
  EXPECT_GE(countedSteps.load(), 1);
  EXPECT_LE(countedSteps.load(), 200);
}

TEST(IdleGraph, StopEndsTheRunnersSleepPromptly) {
  for (int round = 0; round < 10; ++round) {
    graph::EventFilterGraph graph;
    graph.addFilterNodeOrRaise("IdleTestCounting");
    ASSERT_TRUE(graph.start());
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 3));
    const auto start = Clock::now();
    EXPECT_TRUE(graph.stop());
    EXPECT_LT(Clock::now() - start, 2s) << "round " << round;
    EXPECT_FALSE(graph.isRunning());
  }
}

// Batches without events sent straight into the collecting sinks are not
// kept; the waits and answers stay those of a sink that received nothing.
TEST(IdleGraph, CollectingSinksKeepNoBatchWithoutEvents) {
  graph::nodes::BufferSinkNode<DvsEvent> buffer;
  graph::nodes::EventCounterSink<DvsEvent> counter;
  const auto send = [&](const Batch& batch) {
    inputOf(buffer)->send(batch);
    inputOf(counter)->send(batch);
  };
  for (int i = 0; i < 10000; ++i) send(batchOf({}));
  send(nullptr);
  EXPECT_FALSE(holdsBatches(buffer));
  EXPECT_FALSE(holdsBatches(counter));
  EXPECT_TRUE(buffer.isEmpty());
  const auto start = Clock::now();
  EXPECT_TRUE(buffer.getNEvents(1, 50ms, {}).empty());
  EXPECT_GE(Clock::now() - start, 50ms);
  EXPECT_EQ(counter.getCount(), 0u);
  send(batchOf({at(1, 1, 7)}));
  send(batchOf({}));
  send(batchOf({at(2, 2, 8), at(3, 3, 9)}));
  const auto events = buffer.getNEvents(3, 5s, {});
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].timestamp, 7);
  EXPECT_EQ(events[1].timestamp, 8);
  EXPECT_EQ(events[2].timestamp, 9);
  EXPECT_EQ(counter.getCount(), 3u);
}

}  // namespace
