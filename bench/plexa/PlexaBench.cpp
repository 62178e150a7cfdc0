// Reader/writer parsing throughput against memcpy of the same bytes, and pool
// buffers against plain allocation; each pair runs in the same process so the
// ratio, not the absolute figure, is what to compare across machines.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "plexa/PacketDispatcher.h"
#include "plexa/Plexa.h"
#include "plexa/PlexaReaderWriter.h"
#include "sim/SimFpga.h"
#include "sim/SimPlexaEndpoint.h"

namespace {

constexpr int ReadsToBuild = 64;

// Reads of 8 blocks as the simulated FPGA produces them while streaming packets
// of mixed sizes to module 2.
std::vector<std::vector<std::uint8_t>> buildReads() {
  sim::SimFpga fpga;
  sim::SimPlexaEndpoint endpoint(fpga);
  std::vector<std::vector<std::uint8_t>> reads;
  std::size_t size = 1;
  while (reads.size() < ReadsToBuild) {
    while (!fpga.hasOutput()) {
      for (int i = 0; i < 200; ++i) {
        fpga.sendToHost({2, sim::Raw, 0, std::vector<std::uint8_t>(size, 0x5A)});
        size = (size + 37) % 256 + 1;
      }
    }
    reads.push_back(endpoint.readPlexaEndpoint(8));
  }
  return reads;
}

class ReplayEndpoint : public plexa::PlexaEndpoint {
 public:
  explicit ReplayEndpoint(const std::vector<std::vector<std::uint8_t>>& reads) : reads(reads) {}
  std::vector<std::uint8_t> readPlexaEndpoint(int) override {
    const auto& next = reads[index];
    index = (index + 1) % reads.size();
    return next;
  }
  // As a USB transfer fills the reader/writer's buffer.
  void readPlexaEndpointInto(int, std::vector<std::uint8_t>& into) override {
    const auto& next = reads[index];
    index = (index + 1) % reads.size();
    into.assign(next.begin(), next.end());
  }
  void writePlexaEndpoint(const std::vector<std::uint8_t>&) override {}

 private:
  const std::vector<std::vector<std::uint8_t>>& reads;
  std::size_t index = 0;
};

std::size_t totalBytes(const std::vector<std::vector<std::uint8_t>>& reads) {
  std::size_t bytes = 0;
  for (const auto& read : reads) {
    bytes += read.size();
  }
  return bytes;
}

// The reads parsed and handed to module 2's batch handler, which looks at
// every packet's first payload byte.
void BM_ParseSimulatedReads(benchmark::State& state) {
  const auto reads = buildReads();
  ReplayEndpoint endpoint(reads);
  plexa::PacketQueue outgoing;
  plexa::PacketQueue incoming;
  plexa::PlexaReaderWriter readerWriter(endpoint, outgoing, incoming);
  std::uint64_t packets = 0;
  std::uint64_t firstBytes = 0;
  readerWriter.getPacketDispatcher()->setBatchEntry(2, [&](std::span<const plexa::PacketView> views) {
    packets += views.size();
    for (const auto& view : views) firstBytes += view.payload[0];
  });
  for (auto _ : state) {
    for (std::size_t i = 0; i < reads.size(); ++i) {
      readerWriter.singleShotReadWrite();
    }
  }
  benchmark::DoNotOptimize(packets);
  benchmark::DoNotOptimize(firstBytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes(reads)));
  state.SetLabel("goal<=3");
}
BENCHMARK(BM_ParseSimulatedReads)->Name("PlexaParse/parse");

// The same reads through per-packet handlers, each packet in a pool buffer:
// the way of modules whose packets are kept.
void BM_ParseIntoPoolBuffers(benchmark::State& state) {
  const auto reads = buildReads();
  ReplayEndpoint endpoint(reads);
  plexa::PacketQueue outgoing;
  plexa::PacketQueue incoming;
  plexa::PlexaReaderWriter readerWriter(endpoint, outgoing, incoming);
  std::uint64_t packets = 0;
  readerWriter.getPacketDispatcher()->setDispatchEntryEv32(2,
                                                           [&](std::unique_ptr<plexa::PacketBuffer> packet) {
                                                             ++packets;
                                                             plexa::Plexa::putPacketBuffer(std::move(packet));
                                                           });
  for (auto _ : state) {
    for (std::size_t i = 0; i < reads.size(); ++i) {
      readerWriter.singleShotReadWrite();
    }
  }
  benchmark::DoNotOptimize(packets);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes(reads)));
}
BENCHMARK(BM_ParseIntoPoolBuffers)->Name("PlexaParse/poolBuffers");

// Reference of BM_ParseSimulatedReads: copying the same reads once.
void BM_MemcpySameBytes(benchmark::State& state) {
  const auto reads = buildReads();
  std::vector<std::uint8_t> target(reads.front().size());
  for (auto _ : state) {
    for (const auto& read : reads) {
      target.resize(read.size());
      std::memcpy(target.data(), read.data(), read.size());
      benchmark::ClobberMemory();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * totalBytes(reads)));
}
BENCHMARK(BM_MemcpySameBytes)->Name("PlexaParse/reference");

void BM_PoolGetPut(benchmark::State& state) {
  for (auto _ : state) {
    auto buffer = plexa::Plexa::getEmptyPacketBuffer();
    benchmark::DoNotOptimize(buffer.get());
    plexa::Plexa::putPacketBuffer(std::move(buffer));
  }
}
BENCHMARK(BM_PoolGetPut)->Name("PacketPool/getPut");

// Reference of BM_PoolGetPut: a zero-filled buffer from the heap and back.
void BM_NewDelete(benchmark::State& state) {
  for (auto _ : state) {
    auto buffer = std::make_unique<plexa::PacketBuffer>();
    benchmark::DoNotOptimize(buffer.get());
  }
}
BENCHMARK(BM_NewDelete)->Name("PacketPool/reference");

}  // namespace
