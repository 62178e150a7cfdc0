// The helvo2 difference writer and a full configuration written into a
// simulated dev board, each against a reference measured in the same run.
//
// Helvo2Diff: the words that take a chip (four cores) to one that differs in
// one neuron, against memcmp of the two chips' binary forms; the differing
// neuron is the last of core 3, so memcmp runs through all cores' neurons.
//
// Helvo2Write: a chip's full configuration through the model, the dev board's
// packets and reader/writer to the simulated chip, against its floor: the
// same bytes written in the reader/writer's cycles, each with its read of the
// output pipe and its two 1 ms pauses, to the same simulated chip, with
// nothing of the model or the stream. The group's reference is the raw bulk
// write of those bytes through the same module pipe, each write straight
// after the last; the board path's ratio to it is shown beside.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/Rounds.h"
#include "helvo2/Helvo2DevBoard.h"
#include "helvo2/Helvo2Model.h"
#include "opalkelly/OpalKellyDevice.h"
#include "ruvex/Serialization.h"
#include "sim/helvo2/SimHelvo2Board.h"
#include "sim/usb/SimOpalKelly.h"
#include "sim/usb/SimUsbBus.h"
#include "util/Vec2Archive.h"

namespace {

using helvo2::Helvo2Chip;

struct ChipPair {
  Helvo2Chip applied;
  Helvo2Chip next;
  ruvex::Bytes appliedBytes;
  ruvex::Bytes nextBytes;
};

const ChipPair& chipPair() {
  static const ChipPair pair = [] {
    ChipPair p;
    for (auto& core : p.applied.cores) {
      for (std::size_t n = 0; n < helvo2::NeuronsPerCore; n += 3) core.neurons[n].synapses[n % 64].tag = 7;
    }
    p.next = p.applied;
    p.next.cores[3].neurons[255].synapses[9].tag = 1234;
    p.appliedBytes = ruvex::serializeToBuffer(p.applied);
    p.nextBytes = ruvex::serializeToBuffer(p.next);
    return p;
  }();
  return pair;
}

void BM_DiffWriter(benchmark::State& state) {
  const ChipPair& p = chipPair();
  std::vector<std::uint64_t> words;
  words.reserve(helvo2::Helvo2Model::ReservedWords);
  for (auto _ : state) {
    words.clear();
    helvo2::Helvo2Model::appendChipWords(p.next, p.applied, true, words);
    benchmark::DoNotOptimize(words.data());
  }
  if (words.size() != 1) state.SkipWithError("the neuron's change is not one word");
  state.SetLabel("goal<=5");
}
BENCHMARK(BM_DiffWriter)->Name("Helvo2Diff/differenceWriter")->Unit(benchmark::kMicrosecond)->Repetitions(5);

// For scale: every word of the chip, as a first write builds them.
void BM_FullWords(benchmark::State& state) {
  const ChipPair& p = chipPair();
  std::vector<std::uint64_t> words;
  words.reserve(helvo2::Helvo2Model::ReservedWords);
  for (auto _ : state) {
    words.clear();
    helvo2::Helvo2Model::appendChipWords(p.next, p.applied, false, words);
    benchmark::DoNotOptimize(words.data());
  }
}
BENCHMARK(BM_FullWords)->Name("Helvo2Diff/allWords")->Unit(benchmark::kMicrosecond)->Repetitions(5);

// For scale: the validation that precedes every write.
void BM_Validate(benchmark::State& state) {
  const ChipPair& p = chipPair();
  for (auto _ : state) {
    std::ostringstream report;
    benchmark::DoNotOptimize(p.next.validate(0, report));
  }
}
BENCHMARK(BM_Validate)->Name("Helvo2Diff/validation")->Unit(benchmark::kMicrosecond)->Repetitions(5);

void BM_MemcmpBinaryForms(benchmark::State& state) {
  const ChipPair& p = chipPair();
  for (auto _ : state) {
    const int order = std::memcmp(p.appliedBytes.data(), p.nextBytes.data(), p.appliedBytes.size());
    benchmark::DoNotOptimize(order);
  }
}
BENCHMARK(BM_MemcmpBinaryForms)->Name("Helvo2Diff/reference")->Unit(benchmark::kMicrosecond)->Repetitions(5);

constexpr std::uint32_t FpgaBufferWords = 1u << 16;

device::DeviceInfo infoOf(sim::helvo2::SimHelvo2Board& board) {
  device::DeviceInfo info;
  info.usb_bus_number = board.busNumber();
  info.usb_device_address = board.address();
  return info;
}

std::string bitfile() {
  const std::string path = "/tmp/helvo2-bench-" + std::to_string(::getpid()) + ".bit";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  const unsigned char bytes[] = {0x41, 0xFF, 0x01, 0x02};
  std::fwrite(bytes, 1, sizeof bytes, file);
  std::fclose(file);
  return path;
}

// One chip's full write: 74,178 words plus the latch resets of four cores.
constexpr std::size_t FullWriteWords = 65536 + 4096 + 4096 + 64 + 378 + 8 + 4 * 15 * 2;

// The full write of a chip of default values, the configuration that the
// board path writes, packed as the dev board packs it: 51 words of 5 bytes to
// a packet of the chip's module, cut into the reader/writer's largest writes
// (252 packets, 16,380 words), so that the simulated chip takes the same
// words on every path.
std::vector<std::vector<std::uint8_t>> sameStream() {
  constexpr std::size_t MaxWriteWords = 16384;
  constexpr std::size_t WordsPerPacket = 51;
  constexpr std::uint32_t ChipModule = 1;
  const Helvo2Chip chip{};
  std::vector<std::uint64_t> words;
  helvo2::Helvo2Model::appendChipWords(chip, chip, false, words);
  std::vector<std::vector<std::uint8_t>> writes(1);
  std::size_t used = 0;
  for (std::size_t first = 0; first < words.size(); first += WordsPerPacket) {
    const std::size_t inPacket = std::min(words.size() - first, WordsPerPacket);
    const std::size_t payload = inPacket * 5;
    const std::size_t packetWords = 1 + (payload + 3) / 4;
    if (used + packetWords > MaxWriteWords) {
      writes.back().resize((used + 255) / 256 * 1024, 0);
      writes.emplace_back();
      used = 0;
    }
    auto& bytes = writes.back();
    // A 32-bit-event packet of header extension 1, both length fields set.
    const std::uint32_t header = 0x01004000u | ChipModule << 8 |
                                 static_cast<std::uint32_t>(payload - 1) << 16 |
                                 static_cast<std::uint32_t>(payload - 1);
    const std::size_t start = bytes.size();
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(header >> (8 * b)));
    for (std::size_t w = first; w < first + inPacket; ++w) {
      for (int b = 0; b < 5; ++b) bytes.push_back(static_cast<std::uint8_t>(words[w] >> (8 * b)));
    }
    bytes.resize(start + packetWords * 4, 0);
    used += packetWords;
  }
  writes.back().resize((used + 255) / 256 * 1024, 0);
  return writes;
}

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A simulated dev board whose chip must have taken a whole configuration
// after each pass.
class SimulatedBoard {
 public:
  SimulatedBoard() : sim(sim::helvo2::BoardKind::DevBoard, FpgaBufferWords) {}

 protected:
  sim::helvo2::SimHelvo2Chip& chip() { return sim.chip(0); }
  void expectWholeWrite(const char* path) {
    const std::size_t got = chip().waitForWords(FullWriteWords, std::chrono::seconds(10));
    if (got != FullWriteWords) {
      throw std::runtime_error(std::string(path) + ": the chip got " + std::to_string(got) + " words of " +
                               std::to_string(FullWriteWords));
    }
  }

  sim::helvo2::SimHelvo2Board sim;
};

// The board path: the model's setConfig on a dev board whose stream runs,
// until the chip has every word. The board is opened and its FPGA loaded once
// (a load pauses 1 s); between its passes its stream polls as an idle board's
// does, also while the other paths run.
class BoardPath : SimulatedBoard {
 public:
  BoardPath() {
    const std::string path = bitfile();
    const bool loaded = board.configureOpalKelly(path);
    std::remove(path.c_str());
    if (!loaded) throw std::runtime_error("the FPGA did not load");
  }

  double pass() {
    helvo2::Helvo2Model& model = board.getModel();
    // The chip is reset, so that the model writes every word again; the
    // reset's packet goes out before the pass begins.
    const std::size_t resets = chip().resets().size();
    model.reset(helvo2::ResetType::ConfigReset, 1);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (chip().resets().size() == resets) {
      if (Clock::now() > deadline) throw std::runtime_error("the chip was not reset");
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const helvo2::Helvo2Configuration config = model.getConfig();
    chip().clearWords();
    const auto start = Clock::now();
    model.setConfig(config);
    expectWholeWrite("the board path");
    return secondsSince(start);
  }

 private:
  helvo2::Helvo2DevBoard board{infoOf(sim)};
};

// The same bytes written straight into the module's block pipe.
class PipePaths : SimulatedBoard {
 public:
  PipePaths() : device(std::make_unique<usb::LibUSBDevice>(sim.busNumber(), sim.address()), "") {}

  // Each write straight after the last.
  double rawWrite() {
    chip().clearWords();
    const auto start = Clock::now();
    for (const auto& bytes : writes) device.writeToBlockPipeIn(0x80, 1024, bytes);
    expectWholeWrite("the raw write");
    return secondsSince(start);
  }

  // The floor of the board path: each write in a cycle of the Opal Kelly
  // reader/writer as the board's stream must run it, one 16 KiB read of the
  // output pipe and a 1 ms pause before the write, a 1 ms pause after it.
  // The last pause is left out: the board path is done once the chip has its
  // words, before its own last pause ends. Nothing of the model, the
  // packets' queue or the thread.
  double cycles() {
    chip().clearWords();
    const auto start = Clock::now();
    for (std::size_t w = 0; w < writes.size(); ++w) {
      benchmark::DoNotOptimize(device.readFromBlockPipeOut(0xA0, 1024, 16384));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      device.writeToBlockPipeIn(0x80, 1024, writes[w]);
      if (w + 1 < writes.size()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    expectWholeWrite("the reader/writer's cycles");
    return secondsSince(start);
  }

 private:
  opalkelly::OpalKellyDevice device;
  std::vector<std::vector<std::uint8_t>> writes = sameStream();
};

// The three paths take turns, pass by pass, so that the machine's busy and
// quiet minutes fall on all of them alike; measured one after the other, in
// minutes of their own, the board path came to 0.88 to 1.5 times its floor
// from one run to the next. Each row gives its median pass: the board path's
// passes differ also by where in its cycle the stream is when the words are
// queued (up to a 1 ms pause), which is part of its cost and which its
// fastest pass would leave out.
constexpr int Rounds = 30;
constexpr std::array<std::array<int, 3>, 6> Orders{
    {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};

using Figure = bench::RoundFigure;
using bench::summary;

struct WriteFigures {
  Figure reference;
  Figure cycles;
  Figure board;
  std::string error;
};

WriteFigures measureInTurns() {
  sim::usb::SimUsbBus::instance().unplugAll();
  WriteFigures figures;
  try {
    BoardPath board;
    PipePaths pipe;
    std::vector<double> reference, cycles, boardPasses;
    for (int round = 0; round < Rounds; ++round) {
      // Every order of the three in turn, so that none always runs in the
      // wake of the same other.
      for (const int path : Orders[round % Orders.size()]) {
        if (path == 0) {
          reference.push_back(pipe.rawWrite());
        } else if (path == 1) {
          cycles.push_back(pipe.cycles());
        } else {
          boardPasses.push_back(board.pass());
        }
      }
    }
    figures = {summary(reference), summary(cycles), summary(boardPasses), {}};
  } catch (const std::exception& error) {
    figures.error = error.what();
  }
  sim::usb::SimUsbBus::instance().unplugAll();
  return figures;
}

// Measured once, by whichever of the rows runs first.
const WriteFigures& writeFigures() {
  static const WriteFigures measured = measureInTurns();
  return measured;
}

void report(benchmark::State& state, Figure WriteFigures::*path) {
  const WriteFigures& measured = writeFigures();
  if (!measured.error.empty()) {
    state.SkipWithError(measured.error.c_str());
    return;
  }
  const Figure& figure = measured.*path;
  for (auto _ : state) state.SetIterationTime(figure.median);
  state.counters["fastest_ms"] = figure.fastest * 1e3;
  state.counters["passes"] = Rounds;
}

void BM_RawBulkWrite(benchmark::State& state) { report(state, &WriteFigures::reference); }
BENCHMARK(BM_RawBulkWrite)
    ->Name("Helvo2Write/reference")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ReaderWriterCycles(benchmark::State& state) { report(state, &WriteFigures::cycles); }
BENCHMARK(BM_ReaderWriterCycles)
    ->Name("Helvo2Write/readerWriterCycles")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_FullWriteToBoard(benchmark::State& state) {
  report(state, &WriteFigures::board);
  state.SetLabel("against=readerWriterCycles goal<=1.2");
}
BENCHMARK(BM_FullWriteToBoard)
    ->Name("Helvo2Write/fullConfiguration")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
