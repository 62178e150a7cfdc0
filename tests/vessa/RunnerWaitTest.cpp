// A runner that sleeps while its graph is idle: the wakeup it sleeps on, the
// channels that notify it, and the runner loop itself, with a sleep bound far
// longer than any test waits, so that everything that ends a sleep here is a
// notice and not the bound.

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "vessa/Channel.h"
#include "vessa/FilterInterface.h"
#include "vessa/Graph.h"
#include "vessa/Wakeup.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using IntBatch = std::shared_ptr<std::vector<int>>;

// Far past the test's own time limit: a sleep that lasts it fails the test.
constexpr auto neverOnItsOwn = std::chrono::nanoseconds(std::chrono::hours(1));

TEST(Wakeup, ANoticeEndsASleepAndOneGivenBeforeTheSleepIsNotLost) {
  vessa::Wakeup wakeup;
  const auto seen = wakeup.count();
  wakeup.notify();
  EXPECT_NE(wakeup.count(), seen);
  const auto start = Clock::now();
  EXPECT_TRUE(wakeup.waitFor(seen, neverOnItsOwn));  // the notice came first
  EXPECT_LT(Clock::now() - start, 2s);

  for (int round = 0; round < 20; ++round) {
    const auto before = wakeup.count();
    bool woken = false;
    Clock::duration slept{};
    std::thread sleeper([&] {
      const auto began = Clock::now();
      woken = wakeup.waitFor(before, neverOnItsOwn);
      slept = Clock::now() - began;
    });
    std::this_thread::sleep_for(std::chrono::microseconds((round * 7919) % 3000));
    wakeup.notify();
    sleeper.join();
    EXPECT_TRUE(woken) << "round " << round;
    ASSERT_LT(slept, 2s) << "round " << round;
  }
}

TEST(Wakeup, WithoutANoticeTheSleepLastsItsBound) {
  vessa::Wakeup wakeup;
  const auto start = Clock::now();
  EXPECT_FALSE(wakeup.waitFor(wakeup.count(), 30ms));
  EXPECT_GE(Clock::now() - start, 30ms);
}

TEST(Channel, EveryPutNotifiesItsWatcherUntilTheWatcherIsTakenAway) {
  vessa::Channel<int> channel;
  auto wakeup = std::make_shared<vessa::Wakeup>();
  channel.send(1);
  EXPECT_EQ(wakeup->count(), 0u);
  channel.setWatcher(wakeup);
  channel.send(2);
  channel.sendBulk({3, 4});
  EXPECT_EQ(wakeup->count(), 2u);  // one per put, a bulk put is one
  channel.setWatcher(nullptr);
  channel.send(5);
  EXPECT_EQ(wakeup->count(), 2u);
  std::vector<int> received;
  while (auto item = channel.tryReceive()) received.push_back(*item);
  EXPECT_EQ(received, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(Channel, AChannelThatDropsBatchesWithoutEventsKeepsOnlyTheOthersInOrder) {
  vessa::Channel<IntBatch> channel;
  auto wakeup = std::make_shared<vessa::Wakeup>();
  channel.setWatcher(wakeup);
  channel.send(std::make_shared<std::vector<int>>());
  EXPECT_TRUE(channel.holdsItems()) << "a plain channel keeps empty batches";
  channel.tryReceive();
  channel.dropBatchesWithoutEvents();
  for (int i = 0; i < 1000; ++i) channel.send(std::make_shared<std::vector<int>>());
  channel.send(IntBatch{});
  channel.sendBulk({std::make_shared<std::vector<int>>(), IntBatch{}});
  EXPECT_FALSE(channel.holdsItems());
  const auto noticesWhileDropping = wakeup->count();
  EXPECT_EQ(noticesWhileDropping, 1u) << "a dropped batch wakes nobody";
  const auto one = std::make_shared<std::vector<int>>(std::vector<int>{1});
  channel.send(one);
  channel.sendBulk(
      {std::make_shared<std::vector<int>>(), std::make_shared<std::vector<int>>(std::vector<int>{2, 3})});
  channel.send(std::make_shared<std::vector<int>>(std::vector<int>{4}));
  std::vector<int> received;
  int batches = 0;
  while (auto batch = channel.tryReceive()) {
    ++batches;
    received.insert(received.end(), (*batch)->begin(), (*batch)->end());
  }
  EXPECT_EQ(batches, 3);
  EXPECT_EQ(received, (std::vector<int>{1, 2, 3, 4}));
}

// Passes everything on and counts its steps.
class Counted : public vessa::FilterInterface<IntBatch, IntBatch> {
 public:
  void apply() override {
    ++steps;
    while (auto batch = inputChannel->tryReceive()) {
      if (!(*batch)->empty()) forwardResult(*batch);
    }
  }
  std::shared_ptr<vessa::Channel<IntBatch>> input() { return inputChannel; }
  std::atomic<int> steps{0};
};

// Takes at most one batch per step, as a node whose step is bounded does.
class OnePerStep : public vessa::FilterInterface<IntBatch, IntBatch> {
 public:
  void apply() override {
    if (auto batch = inputChannel->tryReceive()) forwardResult(*batch);
  }
  std::shared_ptr<vessa::Channel<IntBatch>> input() { return inputChannel; }
};

// A graph of first -> second with an outside channel after second, run by a
// runner thread of the test.
struct RunningGraph {
  RunningGraph() {
    EXPECT_TRUE(graph.add(0, first));
    EXPECT_TRUE(graph.add(1, second));
    EXPECT_TRUE(graph.connect(0, 1));
    EXPECT_TRUE(second->addDestination(&outHandle));
    graph.watchInputs(wakeup);
    runner = std::thread([this] { graph.runWhile(running, *wakeup, neverOnItsOwn); });
  }
  ~RunningGraph() { stop(); }

  // Returns how long the runner took to end.
  Clock::duration stop() {
    const auto start = Clock::now();
    if (running.exchange(false)) wakeup->notify();
    if (runner.joinable()) runner.join();
    return Clock::now() - start;
  }

  // Until the runner has made its first passes and gone to sleep.
  void settle() {
    while (first->steps < 1) std::this_thread::yield();
    std::this_thread::sleep_for(50ms);
  }

  vessa::Graph graph;
  std::shared_ptr<Counted> first = std::make_shared<Counted>();
  std::shared_ptr<Counted> second = std::make_shared<Counted>();
  std::shared_ptr<vessa::Channel<IntBatch>> out = std::make_shared<vessa::Channel<IntBatch>>();
  std::any outHandle = std::weak_ptr<vessa::Channel<IntBatch>>(out);
  std::shared_ptr<vessa::Wakeup> wakeup = std::make_shared<vessa::Wakeup>();
  std::atomic<bool> running{true};
  std::thread runner;
};

TEST(Runner, SleepsWhileNoInputComes) {
  RunningGraph running;
  running.settle();
  const int steps = running.first->steps;
  std::this_thread::sleep_for(200ms);
  // A spinning runner makes thousands of passes in that time; a sleeping one
  // none. One pass may still follow the first, begun before it fell asleep.
  EXPECT_LE(running.first->steps - steps, 1);
  EXPECT_LE(steps, 2);
  EXPECT_FALSE(running.out->holdsItems());
}

TEST(Runner, APutIntoASleepingGraphWakesItAndTheBatchPassesThrough) {
  RunningGraph running;
  running.settle();
  for (int round = 0; round < 10; ++round) {
    const auto start = Clock::now();
    running.first->input()->send(std::make_shared<std::vector<int>>(std::vector<int>{round}));
    const auto batch = running.out->receiveOrTimeout(20s);
    ASSERT_TRUE(batch.has_value()) << "round " << round;
    EXPECT_EQ(**batch, std::vector<int>{round});
    ASSERT_LT(Clock::now() - start, 5s) << "round " << round << ": woken by its bound, not by the put";
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 3));
  }
}

TEST(Runner, StopWhileTheRunnerSleepsEndsItAtOnce) {
  for (int round = 0; round < 5; ++round) {
    RunningGraph running;
    running.settle();
    EXPECT_LT(running.stop(), 5s) << "round " << round;
    const int steps = running.first->steps;
    EXPECT_LE(steps, 3);
  }
}

TEST(Runner, InputLeftQueuedByAStepIsTakenByTheNextPassesWithoutANewPut) {
  vessa::Graph graph;
  auto slow = std::make_shared<OnePerStep>();
  ASSERT_TRUE(graph.add(0, slow));
  auto out = std::make_shared<vessa::Channel<IntBatch>>();
  std::any outHandle = std::weak_ptr<vessa::Channel<IntBatch>>(out);
  ASSERT_TRUE(slow->addDestination(&outHandle));
  std::vector<IntBatch> five;
  for (int i = 0; i < 5; ++i) five.push_back(std::make_shared<std::vector<int>>(std::vector<int>{i}));
  slow->input()->sendBulk(std::move(five));  // before anything watches: no notice at all
  auto wakeup = std::make_shared<vessa::Wakeup>();
  graph.watchInputs(wakeup);
  std::atomic<bool> running{true};
  std::thread runner([&] { graph.runWhile(running, *wakeup, neverOnItsOwn); });
  std::vector<int> received;
  for (int i = 0; i < 5; ++i) {
    const auto batch = out->receiveOrTimeout(20s);
    ASSERT_TRUE(batch.has_value()) << "batch " << i;
    received.push_back((**batch)[0]);
  }
  running = false;
  wakeup->notify();
  runner.join();
  EXPECT_EQ(received, (std::vector<int>{0, 1, 2, 3, 4}));
}

// Producers put batches at irregular moments, so that puts meet the runner
// in its pass, as it falls asleep and asleep: every event comes out once, in
// each producer's order, and none waits for the sleep bound.
TEST(Runner, EventsPutAtAnyMomentAllPassInOrder) {
  RunningGraph running;
  constexpr int producers = 2;
  constexpr int perProducer = 400;
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&, p] {
      for (int i = 0; i < perProducer; ++i) {
        const auto until = Clock::now() + std::chrono::microseconds((i * 7919 + p * 104729) % 1500);
        while (Clock::now() < until) {
        }
        running.first->input()->send(
            std::make_shared<std::vector<int>>(std::vector<int>{p * perProducer + i}));
      }
    });
  }
  std::vector<std::vector<int>> byProducer(producers);
  int received = 0;
  while (received < producers * perProducer) {
    const auto batch = running.out->receiveOrTimeout(20s);
    ASSERT_TRUE(batch.has_value()) << "after " << received << " events";
    for (const int value : **batch) {
      byProducer[static_cast<std::size_t>(value / perProducer)].push_back(value);
      ++received;
    }
  }
  for (auto& thread : threads) thread.join();
  for (int p = 0; p < producers; ++p) {
    std::vector<int> expected(perProducer);
    std::iota(expected.begin(), expected.end(), p * perProducer);
    EXPECT_EQ(byProducer[static_cast<std::size_t>(p)], expected) << "producer " << p;
  }
  EXPECT_LT(running.stop(), 5s);
}

}  // namespace
