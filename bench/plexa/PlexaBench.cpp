// Reader/writer parsing throughput against memcpy of the same bytes, and pool
// buffers against plain allocation; each pair runs in the same process so the
// ratio, not the absolute figure, is what to compare across machines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "common/Rounds.h"
#include "plexa/PacketDispatcher.h"
#include "plexa/Plexa.h"
#include "plexa/PlexaReaderWriter.h"
#include "sim/SimFpga.h"
#include "sim/SimPlexaEndpoint.h"

namespace {

constexpr int ReadsToBuild = 64;

using Reads = std::vector<std::vector<std::uint8_t>>;

// Reads of 8 blocks as the simulated FPGA produces them while streaming packets
// of mixed sizes to module 2.
Reads buildReads() {
  sim::SimFpga fpga;
  sim::SimPlexaEndpoint endpoint(fpga);
  Reads reads;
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

// The reads laid out for the buffer that they are copied into: each starts at
// the same offset within a 4 KiB page as that buffer. On the machine where
// these rows were measured, the C library's memcpy of an 8 KiB read took 30
// times as long (3.8 us against 0.12 us) when its source began 1 to 31 bytes
// below a 4 KiB multiple of its destination. Where the heap put the reads,
// a build had one such read of the 64 in the reference's pass and two in
// one parse's, about a fifth of the reference's time, and any allocation
// before them could move them. At one page offset, each path's copies are
// the same copies.
class PlacedReads {
 public:
  static constexpr std::size_t PageBytes = 4096;

  explicit PlacedReads(const Reads& reads) : reads(reads) { place(0); }
  // Lays the reads out again if `destination` lies at another page offset.
  void placeFor(const std::uint8_t* destination) {
    const std::size_t wanted = reinterpret_cast<std::uintptr_t>(destination) % PageBytes;
    if (wanted != offset) place(wanted);
  }
  std::span<const std::uint8_t> operator[](std::size_t i) const { return placed[i]; }
  std::size_t size() const { return reads.size(); }
  std::size_t largest() const {
    std::size_t bytes = 0;
    for (const auto& read : reads) bytes = std::max(bytes, read.size());
    return bytes;
  }

 private:
  void place(std::size_t pageOffset) {
    offset = pageOffset;
    storage.assign(reads.size(), {});
    placed.clear();
    for (std::size_t i = 0; i < reads.size(); ++i) {
      storage[i].resize(reads[i].size() + 2 * PageBytes);
      const auto address = reinterpret_cast<std::uintptr_t>(storage[i].data());
      std::uint8_t* start = storage[i].data() + (PageBytes - address % PageBytes) % PageBytes + offset;
      std::copy(reads[i].begin(), reads[i].end(), start);
      placed.emplace_back(start, reads[i].size());
    }
  }

  const Reads& reads;
  std::size_t offset = 0;
  Reads storage;
  std::vector<std::span<const std::uint8_t>> placed;
};

class ReplayEndpoint : public plexa::PlexaEndpoint {
 public:
  explicit ReplayEndpoint(const Reads& reads) : reads(reads), largest(this->reads.largest()) {}
  std::vector<std::uint8_t> readPlexaEndpoint(int) override {
    const auto next = this->next();
    return {next.begin(), next.end()};
  }
  // As a USB transfer fills the reader/writer's buffer, which keeps its
  // memory from the first read on, as a board's endpoint sizes it.
  void readPlexaEndpointInto(int, std::vector<std::uint8_t>& into) override {
    if (into.capacity() < largest) into.reserve(largest);
    reads.placeFor(into.data());
    const auto read = next();
    into.assign(read.begin(), read.end());
  }
  void writePlexaEndpoint(const std::vector<std::uint8_t>&) override {}

 private:
  std::span<const std::uint8_t> next() {
    const auto read = reads[index];
    index = (index + 1) % reads.size();
    return read;
  }

  PlacedReads reads;
  std::size_t largest;
  std::size_t index = 0;
};

std::size_t totalBytes(const Reads& reads) {
  std::size_t bytes = 0;
  for (const auto& read : reads) {
    bytes += read.size();
  }
  return bytes;
}

// A parse of all the reads, handed to module 2's batch handler, which looks at
// every packet's first payload byte.
class BatchParse {
 public:
  explicit BatchParse(const Reads& reads)
      : endpoint(reads), readerWriter(endpoint, outgoing, incoming), reads(reads.size()) {
    readerWriter.getPacketDispatcher()->setBatchEntry(2, [this](std::span<const plexa::PacketView> views) {
      for (const auto& view : views) firstBytes += view.payload[0];
    });
  }
  void pass() {
    for (std::size_t i = 0; i < reads; ++i) readerWriter.singleShotReadWrite();
    benchmark::DoNotOptimize(firstBytes);
  }

 private:
  ReplayEndpoint endpoint;
  plexa::PacketQueue outgoing;
  plexa::PacketQueue incoming;
  plexa::PlexaReaderWriter readerWriter;
  std::size_t reads;
  std::uint64_t firstBytes = 0;
};

// The same reads through per-packet handlers, each packet in a pool buffer:
// the way of modules whose packets are kept.
class PoolParse {
 public:
  explicit PoolParse(const Reads& reads)
      : endpoint(reads), readerWriter(endpoint, outgoing, incoming), reads(reads.size()) {
    readerWriter.getPacketDispatcher()->setDispatchEntryEv32(
        2, [this](std::unique_ptr<plexa::PacketBuffer> packet) {
          ++packets;
          plexa::Plexa::putPacketBuffer(std::move(packet));
        });
  }
  void pass() {
    for (std::size_t i = 0; i < reads; ++i) readerWriter.singleShotReadWrite();
    benchmark::DoNotOptimize(packets);
  }

 private:
  ReplayEndpoint endpoint;
  plexa::PacketQueue outgoing;
  plexa::PacketQueue incoming;
  plexa::PlexaReaderWriter readerWriter;
  std::size_t reads;
  std::uint64_t packets = 0;
};

// The parse's reference: copying the same reads once, into a buffer of the
// largest read's size. Resized to each read, it zero-filled 83 KB of every
// pass's 441 KB, which the parse does not do.
class Memcpy {
 public:
  explicit Memcpy(const Reads& reads) : reads(reads), target(this->reads.largest()) {
    this->reads.placeFor(target.data());
  }
  void pass() {
    for (std::size_t i = 0; i < reads.size(); ++i) {
      const auto read = reads[i];
      std::memcpy(target.data(), read.data(), read.size());
      benchmark::ClobberMemory();
    }
  }

 private:
  PlacedReads reads;
  std::vector<std::uint8_t> target;
};

// The three take turns in rounds of the same number of passes over the same
// reads, and each row gives its median round. Measured one after the other,
// each for a second of its own, the parse came to 2.2 to 5.0 times the memcpy
// from one run to the next on two pinned cores of a loaded virtual machine:
// the machine's pace moved by up to 1.7 times within a run and struck the two
// in different seconds. Taken in turns, a round of each meets the same pace.
constexpr int Rounds = 60;
constexpr int PassesPerRound = 200;
constexpr std::array<std::array<int, 3>, 6> Orders{
    {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};

using Figure = bench::RoundFigure;
using bench::summary;

struct ParseFigures {
  Figure reference;
  Figure parse;
  Figure poolBuffers;
  std::size_t bytes = 0;  // of the reads, that is of a pass
};

template <typename Path>
double timeRound(Path& path) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < PassesPerRound; ++i) path.pass();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / PassesPerRound;
}

ParseFigures measureInTurns() {
  const auto reads = buildReads();
  Memcpy memcpy(reads);
  BatchParse parse(reads);
  PoolParse poolBuffers(reads);
  std::vector<double> copyRounds, parseRounds, poolRounds;
  for (int round = 0; round < Rounds; ++round) {
    // Every order of the three in turn, so that none always runs in the
    // wake of the same other.
    for (const int path : Orders[round % Orders.size()]) {
      if (path == 0) {
        copyRounds.push_back(timeRound(memcpy));
      } else if (path == 1) {
        parseRounds.push_back(timeRound(parse));
      } else {
        poolRounds.push_back(timeRound(poolBuffers));
      }
    }
  }
  return {summary(copyRounds), summary(parseRounds), summary(poolRounds), totalBytes(reads)};
}

// Measured once, by whichever of the rows runs first.
const ParseFigures& parseFigures() {
  static const ParseFigures measured = measureInTurns();
  return measured;
}

void report(benchmark::State& state, Figure ParseFigures::*path) {
  const ParseFigures& measured = parseFigures();
  const Figure& figure = measured.*path;
  for (auto _ : state) state.SetIterationTime(figure.median);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * measured.bytes));
  state.counters["fastest_us"] = figure.fastest * 1e6;
  state.counters["rounds"] = Rounds;
}

void BM_ParseSimulatedReads(benchmark::State& state) {
  report(state, &ParseFigures::parse);
  state.SetLabel("goal<=3");
}
BENCHMARK(BM_ParseSimulatedReads)
    ->Name("PlexaParse/parse")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_ParseIntoPoolBuffers(benchmark::State& state) { report(state, &ParseFigures::poolBuffers); }
BENCHMARK(BM_ParseIntoPoolBuffers)
    ->Name("PlexaParse/poolBuffers")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_MemcpySameBytes(benchmark::State& state) { report(state, &ParseFigures::reference); }
BENCHMARK(BM_MemcpySameBytes)
    ->Name("PlexaParse/reference")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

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
