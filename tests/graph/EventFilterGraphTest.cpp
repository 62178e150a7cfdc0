// The node factory and the event filter graph: ids, the running state, the
// refusals with their texts, a node that fails while the graph runs, and
// several threads that start, stop and change one graph at once.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "graph/EventFilterGraph.h"
#include "graph/EventFilterNodeFactory.h"
#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/Converters.h"
#include "graph/nodes/MemberSelectNode.h"
#include "sim/SimEvents.h"

namespace {

using simchip::event::OutputEvent;

// Registers a few node builders under test keys and drives graphs built from them. Events enter
// from a source outside the graph through a node's input handle, pass the connected nodes while
// the graph runs in the background, and end in a sink that the test waits on. Nodes and
// connections can be changed only while the graph is stopped, so the tests build first and start
// afterwards. An exception from a node ends the run and is kept until a later call raises it once.
// The last tests repeat these steps from several threads on one graph.
GRAPH_REGISTER_FILTER_NODE("TestMemberSelect",
                           graph::defaultConstructibleFilter<graph::nodes::MemberSelectNode<OutputEvent>>);
GRAPH_REGISTER_FILTER_NODE("TestForward", graph::nodes::forward<OutputEvent>);
// The filter's function names its return type because its body only throws. The exception text
// comes back at the end of the message that FailingNode expects.
GRAPH_REGISTER_FILTER_NODE("TestFailing", [] {
  return std::unique_ptr<vessa::NodeInterface>(
      new graph::nodes::FunctionFilter<graph::nodes::Batch<OutputEvent>, graph::nodes::Batch<OutputEvent>>(
          [](const auto&) -> graph::nodes::Batch<OutputEvent> {
            throw std::runtime_error("simulated node failure");
          }));
});
// Throws what no std::exception handler catches.
struct NotAStandardException {};
GRAPH_REGISTER_FILTER_NODE("TestFailingWithoutStandardException", [] {
  return std::unique_ptr<vessa::NodeInterface>(
      new graph::nodes::FunctionFilter<graph::nodes::Batch<OutputEvent>, graph::nodes::Batch<OutputEvent>>(
          [](const auto&) -> graph::nodes::Batch<OutputEvent> { throw NotAStandardException{}; }));
});

using Clock = std::chrono::steady_clock;

// How long the threads of a test call the graph at once.
constexpr std::chrono::milliseconds contention{500};

// Catches only invalid_argument. Any other exception, such as the runtime_error of a failed node,
// leaves this function and fails the test instead of passing for a refusal.
std::string refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::invalid_argument& error) {
    return error.what();
  }
  return "(nothing raised)";
}

TEST(EventFilterNodeFactory, UnknownKeysBuildNothingAndASecondRegistrationReplaces) {
  auto& factory = graph::EventFilterNodeFactory::getInstance();
  // Keys are case-sensitive: this one differs from the registered key only in its first letter.
  EXPECT_EQ(factory.buildEventFilterNode("testMemberSelect"), nullptr);
  EXPECT_NE(factory.buildEventFilterNode("TestMemberSelect"), nullptr);
  EXPECT_TRUE(factory.registerNodeBuilder("TestReplaced", [] { return nullptr; }));
  // False means that the key was already taken, not that the call was refused. The first builder
  // returns null, so a node from the next line can only come from the second.
  EXPECT_FALSE(factory.registerNodeBuilder("TestReplaced", graph::nodes::forward<OutputEvent>));
  EXPECT_NE(factory.buildEventFilterNode("TestReplaced"), nullptr);
}

TEST(EventFilterGraph, IdsCountUpAndAreNeverReused) {
  graph::EventFilterGraph graph;
  EXPECT_EQ(graph.addFilterNode("TestForward"), 0u);
  EXPECT_EQ(graph.addFilterNode("Nothing"), std::nullopt);
  // The unknown type above used up no id, so this is 1. After node 1 is removed below, the next id
  // is 3 and not 1 again.
  EXPECT_EQ(graph.addFilterNode("TestForward"), 1u);
  EXPECT_EQ(graph.addFilterNode("TestMemberSelect"), 2u);
  EXPECT_TRUE(graph.remove(1));
  EXPECT_EQ(graph.addFilterNode("TestForward"), 3u);
}

TEST(EventFilterGraph, StartAndStopReportWhetherTheyChangedAnything) {
  graph::EventFilterGraph graph;
  EXPECT_FALSE(graph.stop());
  EXPECT_TRUE(graph.start());
  EXPECT_FALSE(graph.start());
  EXPECT_TRUE(graph.isRunning());
  EXPECT_TRUE(graph.stop());
  EXPECT_FALSE(graph.stop());
  EXPECT_TRUE(graph.start());
}  // destroyed while running

TEST(EventFilterGraph, RefusalTextsWhileStoppedAndWhileRunning) {
  graph::EventFilterGraph graph;
  graph.addFilterNodeOrRaise("TestForward");
  EXPECT_EQ(refusal([&] { graph.addFilterNodeOrRaise("Nothing"); }), "Unknown type: Nothing");
  EXPECT_EQ(refusal([&] { graph.connectOrRaise(0, 7); }), "Cannot create connection 0 -> 7");
  EXPECT_EQ(refusal([&] { graph.connectOrRaise(0, 0); }), "Cannot create connection 0 -> 0");
  EXPECT_EQ(refusal([&] { graph.disconnectOrRaise(0, 7); }), "Cannot disconnect 0 -> 7");
  EXPECT_EQ(refusal([&] { graph.removeOrRaise(7); }), "Cannot remove node 7");
  EXPECT_EQ(refusal([&] { graph.addDestinationOrRaise(0, ruvex::BoxedPtr{}); }), "Cannot add destination!");
  EXPECT_EQ(refusal([&] { graph.removeDestinationOrRaise(0, ruvex::BoxedPtr{}); }),
            "Cannot remove destination!");
  EXPECT_EQ(refusal([&] { graph.getNodeInputOrRaise(7); }), "Node 7 doesn't exist!");
  // out_of_range is not an invalid_argument, so refusal() would let it through.
  EXPECT_THROW(graph.getNodeOrRaise(7), std::out_of_range);
  graph.start();
  // The running state is checked before the arguments: the type is unknown and node 7 does not
  // exist, yet the texts speak only of the running graph.
  EXPECT_EQ(refusal([&] { graph.addFilterNodeOrRaise("Nothing"); }),
            "Cannot add node while graph is running!");
  EXPECT_EQ(refusal([&] { graph.connectOrRaise(0, 7); }), "Cannot connect nodes while graph is running!");
  EXPECT_EQ(refusal([&] { graph.disconnectOrRaise(0, 7); }),
            "Cannot disconnect nodes while graph is running!");
  EXPECT_EQ(refusal([&] { graph.removeOrRaise(0); }), "Cannot remove node while graph is running!");
  EXPECT_EQ(refusal([&] { graph.addDestinationOrRaise(0, ruvex::BoxedPtr{}); }),
            "Cannot add destination to node while graph is running!");
  EXPECT_EQ(refusal([&] { graph.removeDestinationOrRaise(0, ruvex::BoxedPtr{}); }),
            "Cannot remove destination to node while graph is running!");
  // Looking up nodes and their inputs stays allowed while the graph runs.
  EXPECT_TRUE(graph.getNodeInputOrRaise(0).isValid());
  EXPECT_TRUE(graph.hasNode(0));
}

TEST(EventFilterGraph, EventsFlowThroughARunningGraph) {
  graph::EventFilterGraph graph;
  const auto select = graph.addFilterNodeOrRaise("TestMemberSelect");
  const auto forward = graph.addFilterNodeOrRaise("TestForward");
  graph.connectOrRaise(select, forward);
  graph::nodes::BasicSourceNode<OutputEvent> source;
  graph::nodes::BufferSinkNode<OutputEvent> sink;
  ASSERT_TRUE(source.addDestination(graph.getNodeInputOrRaise(select)));
  graph.addDestinationOrRaise(forward, sink.getInput());
  // getNode() returns the general node interface, and the white list belongs to the concrete type;
  // the cast throws if the node is of another type. The list is set before start(), so it does not
  // change under a running node.
  dynamic_cast<graph::nodes::MemberSelectNode<OutputEvent>&>(graph.getNode(select))
      .setWhiteList({1}, "layer");
  graph.start();
  source.write({simchip::event::Spike{1}, simchip::event::Spike{2}, simchip::event::Spike{1}});
  // The graph works in the background, so the test waits for the two spikes of layer 1 that pass
  // the filter. The limit of five seconds ends the test if they never come.
  const auto events = sink.getNEvents(2, std::chrono::seconds(5), {});
  graph.stop();
  EXPECT_EQ(events, (std::vector<OutputEvent>{simchip::event::Spike{1}, simchip::event::Spike{1}}));
}

struct NodeFailure {
  const char* key;
  const char* raised;
};

// GoogleTest finds this function by its argument type and uses it to print the parameter; without
// it the struct would be shown as raw bytes.
void PrintTo(const NodeFailure& failure, std::ostream* out) { *out << failure.key; }

class FailingNode : public testing::TestWithParam<NodeFailure> {};

TEST_P(FailingNode, StopsTheGraphAndTheNextCallRaisesItOnce) {
  graph::EventFilterGraph graph;
  const auto failing = graph.addFilterNodeOrRaise(GetParam().key);
  graph::nodes::BasicSourceNode<OutputEvent> source;
  ASSERT_TRUE(source.addDestination(graph.getNodeInputOrRaise(failing)));
  ASSERT_TRUE(graph.startOrRaise());
  source.write({simchip::event::Spike{}});
  // The node fails at some point after the write, on the graph's side, so the test polls until the
  // graph has stopped itself. The deadline turns a failure that never comes into a failed check
  // instead of an endless loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (graph.isRunning() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_FALSE(graph.isRunning());
  try {
    // The failure is raised by whichever checked call comes next, even a plain lookup that has
    // nothing to do with it.
    graph.hasNodeOrRaise(failing);
    FAIL() << "the failure was not raised";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), GetParam().raised);
  }
  // The same call now answers normally. Removing the node and starting again must work too, so a
  // failed run leaves the graph usable.
  EXPECT_TRUE(graph.hasNodeOrRaise(failing));
  EXPECT_TRUE(graph.removeOrRaise(failing));
  EXPECT_TRUE(graph.startOrRaise());
}

// An exception that is not a std::exception has no text to append, so its message ends in a fixed
// phrase. The last argument names each test after its key, which works because the keys hold only
// letters.
INSTANTIATE_TEST_SUITE_P(
    Failures, FailingNode,
    testing::Values(NodeFailure{"TestFailing",
                                "The graph stopped because a node failed: simulated node failure"},
                    NodeFailure{"TestFailingWithoutStandardException",
                                "The graph stopped because a node failed with an unknown error"}),
    [](const testing::TestParamInfo<NodeFailure>& info) { return std::string(info.param.key); });

// Runs every body on a thread of its own, each over and over until the time
// is up, and returns once all of them have ended.
void repeatAtOnce(const std::vector<std::function<void()>>& bodies) {
  // One end time for all threads. It is checked only between calls, so a body that is under way
  // finishes first and the function can return later than that.
  const auto end = Clock::now() + contention;
  std::vector<std::thread> threads;
  for (const auto& body : bodies) {
    // The reference to body stays valid because the threads are joined before this function
    // returns. An exception that leaves a body would end the whole program, so the bodies must
    // catch what they expect.
    threads.emplace_back([&body, end] {
      while (Clock::now() < end) body();
    });
  }
  for (auto& thread : threads) thread.join();
}

// Events put into the node's input reach the sink while the graph runs.
void expectEventsPass(graph::EventFilterGraph& graph, std::uint64_t node,
                      graph::nodes::BufferSinkNode<OutputEvent>& sink) {
  graph::nodes::BasicSourceNode<OutputEvent> source;
  ASSERT_TRUE(source.addDestination(graph.getNodeInputOrRaise(node)));
  // The graph must be stopped when this helper is called, and the sink must already be connected
  // and empty. A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(graph.start());
  source.write({simchip::event::Spike{4}, simchip::event::Spike{5}});
  const auto events = sink.getNEvents(2, std::chrono::seconds(10), {});
  graph.stop();
  EXPECT_EQ(events, (std::vector<OutputEvent>{simchip::event::Spike{4}, simchip::event::Spike{5}}));
}

class EventFilterGraphThreads : public testing::TestWithParam<int> {};

TEST_P(EventFilterGraphThreads, StartsAndStopsFromManyThreadsPairUpAndTheGraphStillRuns) {
  graph::EventFilterGraph graph;
  const auto forward = graph.addFilterNodeOrRaise("TestForward");
  graph::nodes::BufferSinkNode<OutputEvent> sink;
  graph.addDestinationOrRaise(forward, sink.getInput());
  std::atomic<int> starts{0};
  std::atomic<int> stops{0};
  // The copies of the lambda share both counters. A thread may stop a run that another one
  // started: if A starts, B's start returns false, B stops and A's stop returns false, the result
  // is still one start and one stop.
  repeatAtOnce(std::vector<std::function<void()>>(GetParam(), [&] {
    starts += graph.start() ? 1 : 0;
    stops += graph.stop() ? 1 : 0;
  }));
  // Every thread ends on a stop: each start that started the graph was
  // followed by exactly one stop that stopped it.
  EXPECT_GT(starts.load(), 0);
  EXPECT_EQ(starts.load(), stops.load());
  EXPECT_FALSE(graph.isRunning());
  expectEventsPass(graph, forward, sink);
}

INSTANTIATE_TEST_SUITE_P(Threads, EventFilterGraphThreads, testing::Values(4, 8),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param); });

TEST(EventFilterGraphThreads, NodesAddedWhileAnotherThreadStartsAndStopsGetDistinctIdsOrTheRunningRefusal) {
  graph::EventFilterGraph graph;
  const auto forward = graph.addFilterNodeOrRaise("TestForward");
  graph::nodes::BufferSinkNode<OutputEvent> sink;
  graph.addDestinationOrRaise(forward, sink.getInput());
  std::mutex collected;
  // The first node's id is included, so a later node that is given the same id is noticed as well.
  std::vector<std::uint64_t> ids{forward};
  std::set<std::string> refusals;
  const auto add = [&] {
    try {
      const auto id = graph.addFilterNodeOrRaise("TestForward");
      // The lock is taken only after the graph call. Held any earlier, it would make the adding
      // threads take turns, and the graph would never see them at once.
      std::lock_guard lock(collected);
      ids.push_back(id);
    } catch (const std::invalid_argument& error) {
      std::lock_guard lock(collected);
      refusals.insert(error.what());
    }
  };
  repeatAtOnce({[&] {
                  graph.start();
                  graph.stop();
                },
                add, add, add});
  // Each also accepts an empty set, so a run in which no add met a running graph passes.
  EXPECT_THAT(refusals, testing::Each(std::string("Cannot add node while graph is running!")));
  // A set drops duplicates, so equal sizes mean that no id was given out twice.
  EXPECT_EQ(std::set<std::uint64_t>(ids.begin(), ids.end()).size(), ids.size());
  for (const auto id : ids) EXPECT_TRUE(graph.hasNode(id)) << id;
  expectEventsPass(graph, forward, sink);
}

TEST(EventFilterGraphThreads, EachFailedRunIsRaisedAtMostOnceWhileOtherThreadsStartAndStop) {
  graph::EventFilterGraph graph;
  const auto failing = graph.addFilterNodeOrRaise("TestFailing");
  graph::nodes::BasicSourceNode<OutputEvent> source;
  ASSERT_TRUE(source.addDestination(graph.getNodeInputOrRaise(failing)));
  std::atomic<int> starts{0};
  std::atomic<int> raised{0};
  std::mutex collected;
  std::set<std::string> texts;
  const auto cycle = [&] {
    try {
      // This call can raise the failure of an earlier run that no thread has collected yet. It
      // then starts nothing, adds nothing to starts, and the rest of the cycle is skipped.
      starts += graph.startOrRaise() ? 1 : 0;
      source.write({simchip::event::Spike{}});
      // The runner gets to the event and fails, unless another thread stops
      // it first.
      const auto deadline = Clock::now() + std::chrono::seconds(1);
      while (graph.isRunning() && Clock::now() < deadline) std::this_thread::yield();
      // Raises the failure if the node failed and no other thread was told first; otherwise it
      // stops a run that is still going, if there is one.
      graph.stopOrRaise();
    } catch (const std::runtime_error& error) {
      ++raised;
      std::lock_guard lock(collected);
      texts.insert(error.what());
    }
  };
  repeatAtOnce({cycle, cycle, cycle, cycle});
  // Ends any run that is left, so that no new failure can appear while the remaining one is
  // collected.
  graph.stop();
  // What is left to raise is raised by the next call, and only by it.
  try {
    graph.hasNodeOrRaise(failing);
  } catch (const std::runtime_error& error) {
    ++raised;
    texts.insert(error.what());
  }
  EXPECT_TRUE(graph.hasNodeOrRaise(failing));
  EXPECT_GT(raised.load(), 0);
  // A run can fail once at most, and its failure is raised once at most, so there can never be
  // more raised errors than successful starts.
  EXPECT_LE(raised.load(), starts.load());
  EXPECT_EQ(texts, std::set<std::string>{"The graph stopped because a node failed: simulated node failure"});
}

}  // namespace
