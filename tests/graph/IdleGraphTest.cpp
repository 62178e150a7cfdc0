// A running event filter graph that gets no input: its runner sleeps, its
// camera nodes send nothing, its sink does not fill up; an event that then
// arrives passes at once and in order, and stop ends the sleep. A streamer
// that keeps batches while it has no endpoint lets the runner sleep too, and
// sends them, in order, as soon as its endpoint is set.

#include <gtest/gtest.h>
#include <zmq.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <zmq.hpp>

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
#include "graph/nodes/ZMQStreamingNode.h"
#include "ostrel/Event.h"
#include "support/Endpoints.h"
#include "vessa/Channel.h"
#include "vessa/Graph.h"
#include "vessa/Wakeup.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using camera::event::DvsEvent;
using Batch = std::shared_ptr<std::vector<DvsEvent>>;

std::atomic<int> countedSteps{0};

// Passes camera events on and counts the passes of the graph it is in. It
// keeps the wakeup that the graph's runner sleeps on, which the graph hands
// its nodes as it starts, so that a test can tell when the runner sleeps.
class CountingForward : public graph::nodes::FilterNode<Batch> {
 public:
  void apply() override {
    countedSteps.fetch_add(1);
    while (auto batch = inputChannel->tryReceive()) forwardResult(*batch);
  }

  void watchInput(std::shared_ptr<vessa::Wakeup> watcher) override {
    {
      std::lock_guard lock(runnersWakeupMutex);
      runnersWakeup = watcher;
    }
    FilterNode::watchInput(std::move(watcher));
  }

  // Until the runner sleeps with no notice given since it began: only its
  // idle step or a later notice ends that sleep. Looked at without a pause,
  // so that it returns as the sleep begins; false when that took 20 s.
  bool waitUntilTheRunnerSleeps() {
    std::shared_ptr<vessa::Wakeup> wakeup;
    {
      std::lock_guard lock(runnersWakeupMutex);
      wakeup = runnersWakeup;
    }
    if (!wakeup) return false;
    const auto deadline = Clock::now() + 20s;
    while (!wakeup->asleep()) {
      if (Clock::now() > deadline) return false;
      std::this_thread::yield();
    }
    return true;
  }

 private:
  std::mutex runnersWakeupMutex;
  std::shared_ptr<vessa::Wakeup> runnersWakeup;
};

CountingForward& countingNode(graph::EventFilterGraph& graph, std::uint64_t id) {
  return dynamic_cast<CountingForward&>(graph.getNodeOrRaise(id));
}

double medianMilliseconds(std::vector<Clock::duration> durations) {
  const auto middle = durations.begin() + static_cast<std::ptrdiff_t>(durations.size() / 2);
  std::nth_element(durations.begin(), middle, durations.end());
  return std::chrono::duration<double, std::milli>(*middle).count();
}

// A runner that a notice does not wake waits out the rest of its sleep,
// nearly the whole idle step when the notice comes as the sleep begins; a
// woken one takes well under a millisecond. The medians of the waits below
// sit between the two.
static_assert(graph::EventFilterGraph::idleStepInterval == 50ms);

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

// Events written one batch at a time, each as the runner has just gone to
// sleep, arrive at the sink at once, all of them, in order. A counting node
// beside the camera node tells when the runner sleeps.
TEST_P(IdleCameraGraph, EventsThatArriveAtTheSleepingGraphPassPromptlyAndInOrder) {
  graph::EventFilterGraph graph;
  const auto node = graph.addFilterNodeOrRaise(GetParam());
  const auto watching = graph.addFilterNodeOrRaise("IdleTestCounting");
  graph::nodes::BasicSourceNode<DvsEvent> source;
  graph::nodes::BufferSinkNode<DvsEvent> sink;
  ASSERT_TRUE(source.addDestination(graph.getNodeInputOrRaise(node)));
  graph.addDestinationOrRaise(node, sink.getInput());
  ASSERT_TRUE(graph.start());
  std::vector<std::int64_t> received;
  std::vector<Clock::duration> passages;
  for (std::int64_t round = 0; round < 20; ++round) {
    ASSERT_TRUE(countingNode(graph, watching).waitUntilTheRunnerSleeps()) << "round " << round;
    const auto sent = Clock::now();
    source.write({at(1, 2, 2 * round), at(3, 4, 2 * round + 1)});
    // The sink is looked at without a pause: its own wait looks every 10 ms.
    while (!holdsBatches(sink) && Clock::now() - sent < 20s) std::this_thread::yield();
    passages.push_back(Clock::now() - sent);
    for (const auto& event : sink.getNEvents(2, 20s, {})) received.push_back(event.timestamp);
    ASSERT_EQ(received.size(), static_cast<std::size_t>(2 * round + 2)) << "round " << round;
  }
  EXPECT_TRUE(graph.stop());
  for (std::size_t i = 0; i < received.size(); ++i) EXPECT_EQ(received[i], static_cast<std::int64_t>(i));
  EXPECT_LT(medianMilliseconds(passages), 25.0);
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

// Each stop comes as the runner has just gone to sleep.
TEST(IdleGraph, StopEndsTheRunnersSleepPromptly) {
  std::vector<Clock::duration> stops;
  for (int round = 0; round < 20; ++round) {
    graph::EventFilterGraph graph;
    const auto watching = graph.addFilterNodeOrRaise("IdleTestCounting");
    ASSERT_TRUE(graph.start());
    ASSERT_TRUE(countingNode(graph, watching).waitUntilTheRunnerSleeps()) << "round " << round;
    const auto start = Clock::now();
    EXPECT_TRUE(graph.stop());
    stops.push_back(Clock::now() - start);
    EXPECT_FALSE(graph.isRunning());
  }
  EXPECT_LT(medianMilliseconds(stops), 10.0);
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

// ------------------------------------------- a streamer without an endpoint

using OstrelBatch = std::shared_ptr<std::vector<ostrel::Event>>;
using Streamer = graph::nodes::ZMQStreamingNode<ostrel::Event>;

GRAPH_REGISTER_FILTER_NODE("IdleTestStreamer", graph::defaultConstructibleFilter<Streamer>);

// Far past the test's own time limit: a runner that sleeps this long wakes
// only by a notice.
constexpr auto neverOnItsOwn = std::chrono::nanoseconds(std::chrono::hours(1));

OstrelBatch ostrelBatch(std::uint32_t timestamp) {
  return std::make_shared<std::vector<ostrel::Event>>(
      std::vector<ostrel::Event>{ostrel::Event(0, 1, 2, 3, timestamp, 1)});
}

std::shared_ptr<vessa::Channel<OstrelBatch>> streamerInput(const Streamer& streamer) {
  return vessa::detail::channelOf<OstrelBatch>(streamer.getInputChannel()).lock();
}

// A streamer whose steps are counted, and which a closed gate holds before
// its step begins, so that the test decides when what it kept goes out.
class GatedStreamer : public Streamer {
 public:
  void apply() override {
    {
      std::unique_lock lock(gateMutex);
      ++stepCount;
      stepped.notify_all();
      gateChanged.wait(lock, [&] { return gateOpen; });
    }
    Streamer::apply();
  }

  int steps() {
    std::lock_guard lock(gateMutex);
    return stepCount;
  }

  // Until more than `seen` steps have begun; false when that took 20 s.
  bool waitForStepAfter(int seen) {
    std::unique_lock lock(gateMutex);
    return stepped.wait_for(lock, 20s, [&] { return stepCount > seen; });
  }

  void setGate(bool open) {
    {
      std::lock_guard lock(gateMutex);
      gateOpen = open;
    }
    gateChanged.notify_all();
  }

 private:
  std::mutex gateMutex;
  std::condition_variable stepped;
  std::condition_variable gateChanged;
  int stepCount = 0;
  bool gateOpen = true;
};

// The streamer alone in a graph, stepped by a runner thread of the test that
// sleeps until a notice wakes it.
struct RunningStreamer {
  RunningStreamer() {
    EXPECT_TRUE(graph.add(0, streamer));
    graph.watchInputs(wakeup);
    runner = std::thread([this] { graph.runWhile(running, *wakeup, neverOnItsOwn); });
  }
  ~RunningStreamer() {
    streamer->setGate(true);
    running = false;
    wakeup->notify();
    runner.join();
  }

  // Puts the batches one by one, each a notice, and waits until the runner
  // has stepped after the last of them.
  void keep(std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const int seen = streamer->steps();
      streamerInput(*streamer)->send(ostrelBatch(i));
      ASSERT_TRUE(streamer->waitForStepAfter(seen)) << "batch " << i << " woke no step";
    }
  }

  vessa::Graph graph;
  std::shared_ptr<GatedStreamer> streamer = std::make_shared<GatedStreamer>();
  std::shared_ptr<vessa::Wakeup> wakeup = std::make_shared<vessa::Wakeup>();
  std::atomic<bool> running{true};
  std::thread runner;
};

TEST(IdleStreamer, TheRunnerSleepsWhileTheStreamerKeepsBatchesItCannotSend) {
  RunningStreamer running;
  running.keep(5);
  std::this_thread::sleep_for(50ms);
  const int steps = running.streamer->steps();
  std::this_thread::sleep_for(300ms);
  // A runner that counts the kept batches as work steps thousands of times
  // in that time; one that sleeps not once, but a step begun as the last
  // batch came may still follow.
  EXPECT_LE(running.streamer->steps() - steps, 1);
  EXPECT_TRUE(streamerInput(*running.streamer)->holdsItems());
}

// A subscriber that reports when its connection to the publisher is through.
struct WatchedSubscriber {
  explicit WatchedSubscriber(const std::string& endpoint) : socket(context, zmq::socket_type::sub) {
    const std::string monitorEndpoint = "inproc://kept-batches-subscriber";
    if (zmq_socket_monitor(socket.handle(), monitorEndpoint.c_str(), ZMQ_EVENT_HANDSHAKE_SUCCEEDED) != 0) {
      throw zmq::error_t();
    }
    monitor.set(zmq::sockopt::linger, 0);
    monitor.set(zmq::sockopt::rcvtimeo, 20000);
    monitor.connect(monitorEndpoint);
    socket.set(zmq::sockopt::linger, 0);
    socket.set(zmq::sockopt::rcvtimeo, 20000);
    socket.set(zmq::sockopt::subscribe, "");
    socket.connect(endpoint);
  }
  ~WatchedSubscriber() { zmq_socket_monitor(socket.handle(), nullptr, 0); }

  // Until the handshake with the publisher is done; the subscription follows
  // on the same connection at once, and a moment is left for it to travel.
  bool waitUntilConnected() {
    zmq::message_t frame;
    if (!monitor.recv(frame)) return false;
    while (frame.more()) {
      if (!monitor.recv(frame)) return false;
    }
    std::this_thread::sleep_for(200ms);
    return true;
  }

  // The timestamp of the one event of the next message; none within 20 s.
  std::optional<std::uint32_t> nextTimestamp() {
    zmq::message_t header;
    zmq::message_t body;
    if (!socket.recv(header) || !header.more() || !socket.recv(body)) return std::nullopt;
    if (body.size() != sizeof(ostrel::Event)) return std::nullopt;
    ostrel::Event event;
    std::memcpy(&event, body.data(), sizeof event);
    return event.timestamp;
  }

  zmq::context_t context;
  zmq::socket_t socket;
  zmq::socket_t monitor{context, zmq::socket_type::pair};
};

TEST(IdleStreamer, TheKeptBatchesGoOutInOrderOnceTheEndpointIsSet) {
  RunningStreamer running;
  running.keep(5);
  std::this_thread::sleep_for(50ms);
  // The gate holds the next step, so that the subscriber is through before
  // anything is sent: a PUB socket drops what it sends before that.
  running.streamer->setGate(false);
  const int seen = running.streamer->steps();
  const auto endpoint = testsupport::freeEndpoint();
  running.streamer->setStreamerEndpoint(endpoint);
  // No batch came and the runner's sleep has no end of its own: the step is
  // the endpoint's doing.
  ASSERT_TRUE(running.streamer->waitForStepAfter(seen)) << "setting the endpoint woke no step";
  WatchedSubscriber subscriber(endpoint);
  ASSERT_TRUE(subscriber.waitUntilConnected());
  running.streamer->setGate(true);
  std::vector<std::uint32_t> received;
  for (int i = 0; i < 5; ++i) {
    const auto timestamp = subscriber.nextTimestamp();
    ASSERT_TRUE(timestamp.has_value()) << "kept batch " << i << " did not arrive";
    received.push_back(*timestamp);
  }
  EXPECT_EQ(received, (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
  // Once it can send, new input goes out as before.
  streamerInput(*running.streamer)->send(ostrelBatch(9));
  const auto next = subscriber.nextTimestamp();
  ASSERT_TRUE(next.has_value()) << "a batch after the kept ones did not arrive";
  EXPECT_EQ(*next, 9u);
}

// The same in the graph Python runs, with a counting node beside the
// streamer to count the runner's passes.
TEST(IdleStreamer, TheGraphsRunnerMakesFewPassesWhileTheStreamerKeepsBatches) {
  graph::EventFilterGraph graph;
  graph.addFilterNodeOrRaise("IdleTestCounting");
  const auto streamer = graph.addFilterNodeOrRaise("IdleTestStreamer");
  const auto input =
      vessa::detail::channelOf<OstrelBatch>(graph.getNodeOrRaise(streamer).getInputChannel()).lock();
  ASSERT_TRUE(graph.start());
  for (std::uint32_t i = 0; i < 5; ++i) input->send(ostrelBatch(i));
  std::this_thread::sleep_for(50ms);
  countedSteps = 0;
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(graph.stop());
  // A pass per idle interval, ten in that time, and a few more; a runner
  // that counts the kept batches as work makes tens of thousands.
  EXPECT_LE(countedSteps.load(), 200);
  EXPECT_TRUE(input->holdsItems());
}

}  // namespace
