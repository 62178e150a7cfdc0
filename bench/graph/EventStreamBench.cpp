// Events per second from a streaming node's input, over ZeroMQ on loopback,
// to a receiving node's destination, against raw ZeroMQ PUB/SUB carrying the
// same two frames per batch. Both sides run as in the viewer: the streaming
// node stepped by a runner thread, the receiving node forwarding on its
// subscriber's thread.

#include <benchmark/benchmark.h>

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <zmq.hpp>

#include "graph/nodes/ZMQReceivingNode.h"
#include "graph/nodes/ZMQStreamingNode.h"
#include "ostrel/Event.h"
#include "support/Endpoints.h"

namespace {

using testsupport::freeEndpoint;
using Batch = std::shared_ptr<std::vector<ostrel::Event>>;
// Multiplies the item count too: at 1000 events a batch, one iteration moves 100,000 events.
constexpr int batchesPerIteration = 100;

// The batch is shared, so the benchmark hands the same events to the input over and over without
// rebuilding them.
Batch makeBatch(std::int64_t size) {
  auto batch = std::make_shared<std::vector<ostrel::Event>>();
  for (std::int64_t i = 0; i < size; ++i) {
    const auto n = static_cast<std::uint64_t>(i);
    batch->emplace_back(0, n % 128, n % 256, 0, static_cast<std::uint32_t>(i), 1);
  }
  return batch;
}

// Gives a fresh subscription time to connect before anything is measured.
template <class Ready>
void waitFor(Ready ready) {
  // The deadline is checked only between calls, so `ready` must itself return in bounded time;
  // both callers wait at most 10 ms for a receive.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the stream did not connect");
  }
}

void BM_StreamingToReceivingNode(benchmark::State& state) {
  const auto batch = makeBatch(state.range(0));
  const auto endpoint = freeEndpoint();
  graph::nodes::ZMQStreamingNode<ostrel::Event> streamer;
  graph::nodes::ZMQReceivingNode<ostrel::Event> receiver;
  auto arrived = std::make_shared<vessa::Channel<Batch>>();
  // The handle holds only a weak pointer, so `arrived` is what keeps the channel alive for the
  // whole run.
  const std::any arrivedHandle = std::weak_ptr<vessa::Channel<Batch>>(arrived);
  receiver.addDestination(&arrivedHandle);
  streamer.setStreamerEndpoint(endpoint);
  receiver.setReceiverEndpoint(endpoint);
  const auto input = vessa::detail::channelOf<Batch>(streamer.getInputChannel()).lock();

  std::atomic<bool> running{true};
  // The thread uses `streamer` and `running` by reference and has to be joined before either is
  // destroyed.
  std::thread runner([&] {
    while (running.load()) streamer.apply();
  });
  // A PUB socket drops what it sends before a subscription reaches it, so one send is not enough:
  // the batch is sent again until one comes out.
  waitFor([&] {
    input->send(batch);
    return arrived->receiveOrTimeout(std::chrono::milliseconds(10)).has_value();
  });
  // Several probes may have been sent by the time the first arrived; one left here would be
  // counted as a measured batch.
  while (arrived->tryReceive()) {
  }

  for (auto _ : state) {
    for (int i = 0; i < batchesPerIteration; ++i) input->send(batch);
    for (int i = 0; i < batchesPerIteration; ++i) {
      if (!arrived->receiveOrTimeout(std::chrono::seconds(5))) {
        state.SkipWithError("a batch was lost");
        break;
      }
    }
  }
  running.store(false);
  runner.join();
  state.SetItemsProcessed(state.iterations() * state.range(0) * batchesPerIteration);
  state.SetLabel("goal<=2");
}

// Reference: the same frames through a bare PUB and SUB socket pair.
void BM_RawPubSub(benchmark::State& state) {
  const auto batch = makeBatch(state.range(0));
  const auto endpoint = freeEndpoint();
  zmq::context_t context;
  zmq::socket_t publisher(context, zmq::socket_type::pub);
  zmq::socket_t subscriber(context, zmq::socket_type::sub);
  publisher.bind(endpoint);
  subscriber.connect(endpoint);
  subscriber.set(zmq::sockopt::subscribe, "");
  const std::uint64_t header = 0;
  const auto sendOne = [&] {
    // `sndmore` ties the two frames into one message, which ZeroMQ delivers whole or not at all.
    // Each `message_t` copies its bytes, so every send pays for a copy of the batch.
    publisher.send(zmq::message_t(&header, sizeof header), zmq::send_flags::sndmore);
    publisher.send(zmq::message_t(batch->data(), batch->size() * sizeof(ostrel::Event)),
                   zmq::send_flags::none);
  };
  // The limit is set in milliseconds, 5 s becoming 5000. The body is read only if a header came,
  // which keeps the frames paired.
  const auto receiveOne = [&](std::chrono::milliseconds limit) {
    subscriber.set(zmq::sockopt::rcvtimeo, static_cast<int>(limit.count()));
    zmq::message_t headerFrame;
    zmq::message_t body;
    return subscriber.recv(headerFrame).has_value() && subscriber.recv(body).has_value();
  };
  waitFor([&] {
    sendOne();
    return receiveOne(std::chrono::milliseconds(10));
  });
  // Ends after 10 ms of silence, so probes still on their way are taken out as well.
  while (receiveOne(std::chrono::milliseconds(10))) {
  }

  for (auto _ : state) {
    for (int i = 0; i < batchesPerIteration; ++i) sendOne();
    for (int i = 0; i < batchesPerIteration; ++i) {
      if (!receiveOne(std::chrono::seconds(5))) {
        state.SkipWithError("a batch was lost");
        break;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * batchesPerIteration);
}

// Much of the work runs on other threads, which this thread's CPU time would miss, so the rates
// are taken from wall-clock time.
BENCHMARK(BM_StreamingToReceivingNode)->Name("EventStream1000/nodes")->Arg(1000)->UseRealTime();
BENCHMARK(BM_RawPubSub)->Name("EventStream1000/reference")->Arg(1000)->UseRealTime();

}  // namespace
