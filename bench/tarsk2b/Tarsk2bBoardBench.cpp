// Output events of a tarsk2b test board from the simulated board's packets to
// the chip model's graph node, against decoding the same read entries alone.
//
// The subject runs the host's whole receive path: the reader/writer cuts the
// simulated FPGA's blocks into packets, the dispatcher hands module 2's raw
// packets of each read to the chip module in one batch, the module decodes
// them on the reader/writer's thread and the model's source node offers the
// batch to a destination channel, which only counts it. The stream is spikes
// of the nine CNN layers, 32 entries to a packet, as a running chip sends them.
#include <benchmark/benchmark.h>

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <thread>
#include <vector>

#include "plexa/PacketDispatcher.h"
#include "plexa/Plexa.h"
#include "plexa/PlexaReaderWriter.h"
#include "sim/SimFpga.h"
#include "sim/SimModules.h"
#include "sim/SimPlexaEndpoint.h"
#include "tarsk2b/Tarsk2bModel.h"
#include "tarsk2b/event/OutputDecoding.h"
#include "tarsk2b/testboard/PlexaModule.h"
#include "vessa/Channel.h"

namespace {

constexpr std::size_t EntriesPerPacket = 32;
constexpr std::size_t PacketCount = 32'768;  // a million entries

struct Stream {
  std::vector<std::vector<std::uint8_t>> reads;  // as the endpoint returns them
  std::vector<std::uint8_t> entries;             // the same entries, back to back
  std::size_t entryCount = 0;
};

const Stream& stream() {
  static const Stream built = [] {
    Stream s;
    sim::SimFpga fpga(1 << 20);
    sim::SimPlexaEndpoint endpoint(fpga);
    std::mt19937_64 engine(42);
    for (std::size_t p = 0; p < PacketCount; ++p) {
      sim::SimPacket packet{2, sim::Raw, 0, {}};
      for (std::size_t e = 0; e < EntriesPerPacket; ++e) {
        const std::uint32_t word = static_cast<std::uint32_t>(engine() & 0x3FFFFF) | (engine() % 9) << 22;
        sim::putLe32(packet.payload, word);
        sim::putLe32(packet.payload, static_cast<std::uint32_t>(s.entryCount));
        ++s.entryCount;
      }
      s.entries.insert(s.entries.end(), packet.payload.begin(), packet.payload.end());
      fpga.sendToHost(packet);
      if (p % 64 == 63 || p + 1 == PacketCount) {
        while (fpga.hasOutput()) s.reads.push_back(endpoint.readPlexaEndpoint(8));
      }
    }
    return s;
  }();
  return built;
}

// The board's bulk stream: the simulated FPGA's reads over and over, at the
// pace of the host. A board sends no faster than the host takes its output, so
// a read returns nothing while more than `window` entries are in flight.
//
// The transfers are built before the clock starts; a read only copies one into
// the reader/writer's buffer, as a completed USB transfer is copied out, so
// that the host's path is what is timed and not the simulator.
class StreamingEndpoint : public plexa::PlexaEndpoint {
 public:
  StreamingEndpoint(const Stream& stream, double window)
      : stream(stream),
        window(window),
        entriesPerRead(double(stream.entryCount) / double(stream.reads.size())) {}
  std::vector<std::uint8_t> readPlexaEndpoint(int blocks) override {
    std::vector<std::uint8_t> read;
    readPlexaEndpointInto(blocks, read);
    return read;
  }
  void readPlexaEndpointInto(int, std::vector<std::uint8_t>& into) override {
    // Entries in flight, counting each read as the average it carries.
    if (double(readCount) * entriesPerRead - double(deliveredCount.load(std::memory_order_acquire)) >
        window) {
      std::this_thread::yield();
      into.clear();
      return;
    }
    ++readCount;
    const auto& next = stream.reads[index];
    index = (index + 1) % stream.reads.size();
    into.assign(next.begin(), next.end());
  }
  void writePlexaEndpoint(const std::vector<std::uint8_t>&) override {}
  void delivered(std::size_t entries) { deliveredCount.fetch_add(entries, std::memory_order_acq_rel); }

 private:
  const Stream& stream;
  const double window;
  const double entriesPerRead;
  std::size_t index = 0;
  std::uint64_t readCount = 0;
  // Written by the consumer; on a cache line of its own, so that the count
  // of reads, written by the reader, does not travel between the cores with
  // it (a board keeps no such count in the host's memory).
  alignas(64) std::atomic<std::uint64_t> deliveredCount{0};
};

using Batch = std::shared_ptr<std::vector<tarsk2b::event::OutputEvent>>;

// The host's receive path of one board, from the endpoint to a destination
// channel of the model's source node that only counts what reaches it.
struct BoardPath {
  explicit BoardPath(const Stream& s) : endpoint(s, 262144.0), readerWriter(endpoint, outgoing, incoming) {
    const auto toModule = [this](std::unique_ptr<plexa::PacketBuffer> packet) {
      module.getIncomingQueue().enqueue(std::move(packet));
    };
    readerWriter.getPacketDispatcher()->setDispatchEntryEv32(2, toModule);
    readerWriter.getPacketDispatcher()->setDispatchEntryRaw(2, toModule);
    // As the board routes its chip module (chipkit::Fx3Stream::routeChipModule).
    readerWriter.getPacketDispatcher()->setBatchEntry(
        2, [this](std::span<const plexa::PacketView> packets) { module.receive(packets); });
    model.getSourceNode().addDestination(&handle);
  }
  // The events of one batch taken.
  std::size_t take(const Batch& batch) {
    endpoint.delivered(batch->size());
    return batch->size();
  }

  StreamingEndpoint endpoint;
  plexa::PacketQueue outgoing;
  plexa::PacketQueue incoming;
  plexa::PlexaReaderWriter readerWriter;
  tarsk2bTestboard::PlexaModule module{outgoing};
  tarsk2b::Tarsk2bModel model{module};
  const std::shared_ptr<vessa::Channel<Batch>> destination = std::make_shared<vessa::Channel<Batch>>();
  const std::any handle = std::weak_ptr<vessa::Channel<Batch>>(destination);
};

// Steady streaming: the reader/writer and the model run on their own threads;
// an iteration is the time until a million more events reached the graph.
void BM_BoardToGraphNode(benchmark::State& state) {
  const Stream& s = stream();
  BoardPath path(s);
  path.readerWriter.start();
  // The first pass over the stream, untimed: the graph node must get exactly
  // the events that the reference decodes from the same entries.
  {
    std::vector<tarsk2b::event::OutputEvent> expected;
    tarsk2b::event::decodeOutputEntries(s.entries.data(), s.entries.size(), expected);
    std::vector<tarsk2b::event::OutputEvent> received;
    while (received.size() < expected.size()) {
      const auto batch = path.destination->receiveOrTimeout(std::chrono::seconds(5));
      if (!batch) break;
      received.insert(received.end(), (*batch)->begin(), (*batch)->end());
      path.take(*batch);
    }
    if (received != expected) {
      path.readerWriter.stop();
      state.SkipWithError("the graph node's events differ from the reference's");
      return;
    }
  }
  for (auto _ : state) {
    std::size_t received = 0;
    while (received < s.entryCount) {
      if (auto batch = path.destination->receiveOrTimeout(std::chrono::milliseconds(100))) {
        received += path.take(*batch);
      }
    }
  }
  path.readerWriter.stop();
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.entryCount));
  state.SetLabel("goal<=2");
}
BENCHMARK(BM_BoardToGraphNode)
    ->Name("Tarsk2bBoardOutput/board")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);

// The same path with reads and the consumer taking turns on one thread: the
// host's work per entry without any hand-off between threads, which is what
// the board's time adds to.
void BM_BoardOnOneThread(benchmark::State& state) {
  const Stream& s = stream();
  BoardPath path(s);
  for (auto _ : state) {
    std::size_t received = 0;
    while (received < s.entryCount) {
      path.readerWriter.singleShotReadWrite();
      while (auto batch = path.destination->tryReceive()) received += path.take(*batch);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.entryCount));
}
BENCHMARK(BM_BoardOnOneThread)
    ->Name("Tarsk2bBoardOutput/board_one_thread")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);

// Reference: decoding the same entries alone into one vector.
void BM_DecodeSameEntries(benchmark::State& state) {
  const Stream& s = stream();
  std::vector<tarsk2b::event::OutputEvent> events;
  for (auto _ : state) {
    events.clear();
    tarsk2b::event::decodeOutputEntries(s.entries.data(), s.entries.size(), events);
    benchmark::DoNotOptimize(events.data());
  }
  if (events.size() != s.entryCount) state.SkipWithError("an entry decoded to no event or to several");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.entryCount));
}
BENCHMARK(BM_DecodeSameEntries)
    ->Name("Tarsk2bBoardOutput/reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);

}  // namespace
