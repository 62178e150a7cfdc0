// The graph's edge set and order, its refusals, and the filter interface's
// destination list.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vessa/FilterInterface.h"
#include "vessa/Graph.h"
#include "vessa/GraphExecutor.h"

namespace {

using IntBatch = std::shared_ptr<std::vector<int>>;
using TextBatch = std::shared_ptr<std::vector<std::string>>;

// A pass-through node that notes its id in a shared journal when stepped.
class Recorder : public vessa::FilterInterface<IntBatch, IntBatch> {
 public:
  Recorder(std::vector<int>& journal, int id) : journal(journal), id(id) {}
  void apply() override {
    journal.push_back(id);
    while (auto batch = inputChannel->tryReceive()) forwardResult(*batch);
  }
  std::shared_ptr<vessa::Channel<IntBatch>> input() { return inputChannel; }

 private:
  std::vector<int>& journal;
  int id;
};

class TextSink : public vessa::SinkInterface<TextBatch> {};

struct GraphFixture : ::testing::Test {
  void addNodes(int count) {
    for (int id = 0; id < count; ++id) ASSERT_TRUE(graph.add(id, std::make_shared<Recorder>(journal, id)));
  }
  std::size_t position(int id) const {
    return std::find(journal.begin(), journal.end(), id) - journal.begin();
  }

  std::vector<int> journal;
  vessa::Graph graph;
};

TEST_F(GraphFixture, DiamondRunsSourceFirstAndJoinLastInEveryConnectOrder) {
  addNodes(4);
  std::array<std::pair<int, int>, 4> edges{{{0, 1}, {0, 2}, {1, 3}, {2, 3}}};
  std::sort(edges.begin(), edges.end());
  do {
    vessa::Graph diamond;
    journal.clear();
    for (int id = 0; id < 4; ++id) diamond.add(id, std::make_shared<Recorder>(journal, id));
    for (const auto& [from, to] : edges) ASSERT_TRUE(diamond.connect(from, to)) << from << " -> " << to;
    diamond.compute();
    ASSERT_EQ(journal.size(), 4u);
    EXPECT_EQ(journal.front(), 0);
    EXPECT_EQ(journal.back(), 3);
  } while (std::next_permutation(edges.begin(), edges.end()));
}

struct EdgeCase {
  const char* name;
  std::vector<std::pair<int, int>> before;
  std::pair<int, int> edge;
  bool accepted;
};

class ConnectTable : public GraphFixture, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(ConnectTable, RefusalsLeaveTheGraphAsItWas) {
  addNodes(3);
  for (const auto& [from, to] : GetParam().before) ASSERT_TRUE(graph.connect(from, to));
  EXPECT_EQ(graph.connect(GetParam().edge.first, GetParam().edge.second), GetParam().accepted);
  // Whatever was refused, the edges before it still carry batches in order.
  auto& first = dynamic_cast<Recorder&>(graph.getNode(0));
  first.input()->send(std::make_shared<std::vector<int>>(std::vector<int>{7}));
  graph.compute();
  EXPECT_EQ(journal.size(), 3u);
  for (const auto& [from, to] : GetParam().before) EXPECT_LT(position(from), position(to));
}

INSTANTIATE_TEST_SUITE_P(Edges, ConnectTable,
                         ::testing::Values(EdgeCase{"plain", {}, {0, 1}, true},
                                           EdgeCase{"selfEdge", {}, {1, 1}, false},
                                           EdgeCase{"twoCycle", {{0, 1}}, {1, 0}, false},
                                           EdgeCase{"threeCycle", {{0, 1}, {1, 2}}, {2, 0}, false},
                                           EdgeCase{"absentSource", {}, {9, 1}, false},
                                           EdgeCase{"absentDestination", {}, {0, 9}, false},
                                           EdgeCase{"duplicate", {{0, 1}}, {0, 1}, true},
                                           EdgeCase{"shortcut", {{0, 1}, {1, 2}}, {0, 2}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GraphFixture, DuplicateConnectDeliversTwiceAndOneDisconnectRemovesBoth) {
  addNodes(2);
  ASSERT_TRUE(graph.connect(0, 1));
  ASSERT_TRUE(graph.connect(0, 1));
  auto& first = dynamic_cast<Recorder&>(graph.getNode(0));
  auto& second = dynamic_cast<Recorder&>(graph.getNode(1));
  auto batch = std::make_shared<std::vector<int>>(std::vector<int>{1});
  first.input()->send(batch);
  first.apply();
  EXPECT_EQ(batch.use_count(), 3);  // the same batch, queued twice, never copied
  EXPECT_TRUE(second.input()->tryReceive());
  EXPECT_TRUE(second.input()->tryReceive());
  EXPECT_TRUE(graph.disconnect(0, 1));
  EXPECT_FALSE(graph.disconnect(0, 1));
  first.input()->send(batch);
  first.apply();
  EXPECT_FALSE(second.input()->tryReceive());
}

TEST_F(GraphFixture, RemovalDropsTheNodeAndItsEdges) {
  addNodes(3);
  ASSERT_TRUE(graph.connect(0, 1));
  ASSERT_TRUE(graph.connect(1, 2));
  EXPECT_TRUE(graph.remove(1));
  EXPECT_FALSE(graph.remove(1));
  EXPECT_FALSE(graph.hasNode(1));
  try {
    graph.getNode(1);
    ADD_FAILURE() << "getNode of a removed node returned";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "Node 1 doesn't exist!");
  }
  EXPECT_EQ(graph.getTypeErasedNodeInputChannel(1), nullptr);
  EXPECT_FALSE(graph.disconnect(0, 1));
  // Without node 1 in the way, 2 -> 0 closes no cycle any more.
  EXPECT_TRUE(graph.connect(2, 0));
  graph.compute();
  EXPECT_EQ(journal, (std::vector<int>{2, 0}));
}

TEST_F(GraphFixture, AddWithATakenIdKeepsTheFirstNode) {
  addNodes(1);
  auto second = std::make_shared<Recorder>(journal, 5);
  EXPECT_FALSE(graph.add(0, second));
  EXPECT_EQ(second.use_count(), 1);
  graph.compute();
  EXPECT_EQ(journal, std::vector<int>{0});
}

TEST_F(GraphFixture, MismatchedChannelTypesLeaveNoEdge) {
  addNodes(1);
  ASSERT_TRUE(graph.add(1, std::make_shared<TextSink>()));
  EXPECT_FALSE(graph.connect(0, 1));
  EXPECT_FALSE(graph.disconnect(0, 1));  // no edge was left behind
  EXPECT_FALSE(graph.connect(1, 0));     // a sink forwards nothing
}

// A node that holds its pass until released, or for five seconds at most.
class Gate : public vessa::SinkInterface<IntBatch> {
 public:
  void apply() override {
    ++steps;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!open && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    open = true;
  }
  std::atomic<int> steps{0};
  std::atomic<bool> open{false};
};

TEST(Graph, ComputeSkipsAPassWhileAnotherPassHoldsTheLock) {
  vessa::Graph empty;
  empty.compute();
  vessa::Graph graph;
  auto gate = std::make_shared<Gate>();
  ASSERT_TRUE(graph.add(0, gate));
  std::thread first([&] { graph.compute(); });
  while (gate->steps == 0) std::this_thread::yield();
  graph.compute();  // returns at once: the first pass holds the lock
  EXPECT_EQ(gate->steps, 1);
  gate->open = true;
  first.join();
  graph.compute();
  EXPECT_EQ(gate->steps, 2);
}

// Looking a node up does not wait for the pass under way.
TEST(Graph, LookupsAnswerWhileAPassIsUnderWay) {
  vessa::Graph graph;
  auto gate = std::make_shared<Gate>();
  ASSERT_TRUE(graph.add(0, gate));
  std::thread runner([&] { graph.compute(); });
  while (gate->steps == 0) std::this_thread::yield();
  EXPECT_TRUE(graph.hasNode(0));
  EXPECT_EQ(&graph.getNode(0), gate.get());
  EXPECT_EQ(graph.getTypeErasedNodeInputChannel(0), gate->getInputChannel());
  EXPECT_FALSE(graph.hasNode(1));
  EXPECT_FALSE(gate->open) << "the lookups waited for the pass";
  gate->open = true;
  runner.join();
}

// A runner that starts pass after pass, as a running event filter graph's
// does, must not keep changes out: a thread that asks for the graph gets it
// when the pass under way ends, before another pass begins.
TEST(Graph, AChangeGetsTheGraphBetweenTwoPassesOfARunner) {
  class Busy : public vessa::SinkInterface<IntBatch> {
   public:
    void apply() override {
      ++passes;
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    std::atomic<int> passes{0};
  };
  vessa::Graph graph;
  auto busy = std::make_shared<Busy>();
  ASSERT_TRUE(graph.add(0, busy));
  std::atomic<bool> running{true};
  std::thread runner([&] {
    while (running) graph.compute();
  });
  while (busy->passes < 2) std::this_thread::yield();
  std::vector<int> passesWaited;
  const auto change = [&](const auto& call) {
    const int before = busy->passes;
    call();
    passesWaited.push_back(busy->passes - before);
  };
  for (int round = 0; round < 100; ++round) {
    change([&] { EXPECT_TRUE(graph.add(1, std::make_shared<TextSink>())); });
    change([&] { EXPECT_TRUE(graph.remove(1)); });
  }
  running = false;
  runner.join();
  // The pass under way, and one that may have begun just before the call. A
  // change whose thread the system puts aside for a while sees more passes go
  // by, which a loaded machine does now and then; a runner that keeps the
  // graph from waiters makes most changes wait, and for long.
  std::sort(passesWaited.begin(), passesWaited.end());
  EXPECT_LE(passesWaited[passesWaited.size() * 9 / 10], 2);
  EXPECT_LE(passesWaited.back(), 500);
}

TEST_F(GraphFixture, ExecutorRunsEveryNodeOnceAndNothingWithoutWorkers) {
  addNodes(3);
  {
    vessa::GraphExecutor idle(0);
    graph.compute(idle);
  }
  EXPECT_TRUE(journal.empty());
  std::atomic<int> steps{0};
  class Counter : public vessa::SinkInterface<IntBatch> {
   public:
    explicit Counter(std::atomic<int>& steps) : steps(steps) {}
    void apply() override { ++steps; }
    std::atomic<int>& steps;
  };
  vessa::Graph parallel;
  for (int id = 0; id < 5; ++id) parallel.add(id, std::make_shared<Counter>(steps));
  {
    vessa::GraphExecutor executor(2);
    parallel.compute(executor);
    while (steps < 5) std::this_thread::yield();
  }
  EXPECT_EQ(steps, 5);
}

// Idle workers sleep without a bound of their own that a test would see;
// the pool's end wakes every one of them, also when nodes are still queued.
TEST(GraphExecutor, EndingThePoolWakesEveryIdleWorker) {
  for (int round = 0; round < 5; ++round) {
    std::atomic<int> steps{0};
    class Counter : public vessa::SinkInterface<IntBatch> {
     public:
      explicit Counter(std::atomic<int>& steps) : steps(steps) {}
      void apply() override { ++steps; }
      std::atomic<int>& steps;
    };
    vessa::Graph graph;
    for (int id = 0; id < 3; ++id) graph.add(id, std::make_shared<Counter>(steps));
    vessa::GraphExecutor executor(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(round * 20));
    if (round % 2 == 1) {
      graph.compute(executor);
      while (steps < 3) std::this_thread::yield();
    }
  }
}

// The destination list of one filter.
class Forwarder : public vessa::FilterInterface<IntBatch, IntBatch> {
 public:
  void push(const IntBatch& batch) { forwardResult(batch); }
  void pushAll(std::vector<IntBatch> batches) { forwardResultsInBulk(std::move(batches)); }
  std::size_t entries() const { return destinationCount(); }
};

TEST(FilterInterface, SameChannelTwiceDeliversTwiceAndOneRemovalTakesBoth) {
  Forwarder node;
  vessa::SinkInterface<IntBatch> sink;
  auto channel = std::any_cast<std::weak_ptr<vessa::Channel<IntBatch>>>(*sink.getInputChannel()).lock();
  EXPECT_TRUE(node.addDestination(sink.getInputChannel()));
  EXPECT_TRUE(node.addDestination(sink.getInputChannel()));
  node.push(std::make_shared<std::vector<int>>(1, 1));
  EXPECT_TRUE(channel->tryReceive());
  EXPECT_TRUE(channel->tryReceive());
  EXPECT_TRUE(node.removeDestination(sink.getInputChannel()));
  EXPECT_FALSE(node.removeDestination(sink.getInputChannel()));
}

TEST(FilterInterface, RefusesHandlesOfOtherTypesNullAndSources) {
  Forwarder node;
  vessa::SinkInterface<TextBatch> textSink;
  vessa::SourceInterface<IntBatch> source;
  vessa::SinkInterface<IntBatch> sink;
  EXPECT_FALSE(node.addDestination(textSink.getInputChannel()));
  EXPECT_FALSE(node.addDestination(nullptr));
  EXPECT_FALSE(node.connectTo(source));
  EXPECT_FALSE(sink.connectTo(node));
  EXPECT_FALSE(sink.addDestination(node.getInputChannel()));
  EXPECT_FALSE(node.removeDestination(sink.getInputChannel()));
}

TEST(FilterInterface, DeadDestinationsAreRefusedAndDroppedByTheNextForward) {
  Forwarder node;
  std::any staleHandle;
  {
    vessa::SinkInterface<IntBatch> gone;
    staleHandle = *gone.getInputChannel();
    EXPECT_TRUE(node.addDestination(gone.getInputChannel()));
  }
  EXPECT_FALSE(node.addDestination(&staleHandle));
  EXPECT_EQ(node.entries(), 1u);
  node.pushAll({});
  EXPECT_EQ(node.entries(), 0u);
}

TEST(Channel, TimeoutBelowAMicrosecondDoesNotWait) {
  vessa::Channel<int> channel;
  EXPECT_FALSE(channel.receiveOrTimeout(std::chrono::nanoseconds(999)));
  channel.send(4);
  EXPECT_EQ(channel.receiveOrTimeout(std::chrono::nanoseconds(999)), 4);
}

}  // namespace
