// Producers forward while other threads add and remove destinations and a
// runner steps a graph: meant to be run under ThreadSanitizer
// (scripts/sanitize.sh thread), where any unguarded access fails the test.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "vessa/FilterInterface.h"
#include "vessa/Graph.h"

namespace {

using Batch = std::shared_ptr<std::vector<int>>;

class Producer : public vessa::SourceInterface<Batch> {
 public:
  void push(const Batch& batch) { forwardResult(batch); }
  void pushAll(std::vector<Batch> batches) { forwardResultsInBulk(std::move(batches)); }
};

class Relay : public vessa::FilterInterface<Batch, Batch> {
 public:
  void apply() override {
    // Takes everything that waits before forwarding, so one step passes it on as a single bulk,
    // possibly an empty one.
    std::vector<Batch> batches;
    while (auto batch = inputChannel->tryReceive()) batches.push_back(std::move(*batch));
    forwardResultsInBulk(std::move(batches));
  }
};

class Drain : public vessa::SinkInterface<Batch> {
 public:
  // Counts the elements inside the batches, not the batches, and takes only what has arrived so
  // far.
  std::size_t drain() {
    std::size_t events = 0;
    while (auto batch = inputChannel->tryReceive()) events += (*batch)->size();
    return events;
  }
};

// Kept even, because the first test's expected sum counts rounds / 2 turns of each kind.
constexpr int rounds = 2000;

TEST(Concurrency, ProducersForwardWhileDestinationsComeAndGo) {
  Producer source;
  Drain steady;
  ASSERT_TRUE(source.addDestination(steady.getInputChannel()));
  std::atomic<bool> producing{true};
  std::vector<std::thread> producers;
  for (int p = 0; p < 3; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < rounds; ++i) {
        auto batch = std::make_shared<std::vector<int>>(3, p);
        if (i % 2 == 0) {
          source.push(batch);
        } else {
          // The same batch goes out twice and counts twice: 6 elements for this turn against 3 for
          // a single push.
          source.pushAll({batch, batch});
        }
      }
    });
  }
  std::thread churn([&] {
    int turn = 0;
    while (producing) {
      auto transient = std::make_unique<Drain>();
      source.addDestination(transient->getInputChannel());
      transient->drain();
      // Every other one is removed; the rest are dropped by a later forward.
      if (++turn % 2 == 0) source.removeDestination(transient->getInputChannel());
      // Destroys the sink while producers may be forwarding; on odd turns nothing has removed it
      // as a destination.
      transient.reset();
    }
  });
  for (auto& producer : producers) producer.join();
  // Cleared only after the producers are done, so destinations come and go for as long as batches
  // are sent.
  producing = false;
  churn.join();
  // Each producer sends 1000 single batches of 3 and 1000 pairs worth 6, so 9000 elements, and
  // 27000 for all three.
  EXPECT_EQ(steady.drain(), static_cast<std::size_t>(3 * (rounds / 2) * 3 + 3 * (rounds / 2) * 6));
}

TEST(Concurrency, RunnerStepsWhileInputsArePushedAndOutsideDestinationsChange) {
  vessa::Graph graph;
  auto relay = std::make_shared<Relay>();
  auto last = std::make_shared<Relay>();
  ASSERT_TRUE(graph.add(0, relay));
  ASSERT_TRUE(graph.add(1, last));
  ASSERT_TRUE(graph.connect(0, 1));
  Drain outside;
  ASSERT_TRUE(graph.addDestination(1, outside.getInputChannel()));

  Producer feeder;
  ASSERT_TRUE(feeder.addDestination(graph.getTypeErasedNodeInputChannel(0)));
  std::atomic<bool> running{true};
  std::thread runner([&] {
    while (running) graph.compute();
  });
  std::thread churn([&] {
    for (int i = 0; i < rounds / 4; ++i) {
      Drain transient;
      graph.addDestination(1, transient.getInputChannel());
      graph.removeDestination(1, transient.getInputChannel());
    }
  });
  for (int i = 0; i < rounds; ++i) feeder.push(std::make_shared<std::vector<int>>(2, i));
  churn.join();
  // Let the runner pass on what is still queued, then stop it.
  std::size_t received = 0;
  while (received < static_cast<std::size_t>(2 * rounds)) received += outside.drain();
  // Only compute() moves batches through the two nodes, so stopping the runner any earlier could
  // strand some and leave the loop above waiting.
  running = false;
  runner.join();
  // The loop ends at 4000 or more, from 2000 batches of 2, so this check catches a surplus, such
  // as a batch delivered twice.
  EXPECT_EQ(received, static_cast<std::size_t>(2 * rounds));
}

}  // namespace
