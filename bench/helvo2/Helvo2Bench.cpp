// The helvo2 difference writer and a full configuration written into a
// simulated dev board, each against a reference measured in the same run.
//
// Helvo2Diff: the words that take a chip (four cores) to one that differs in
// one neuron, against memcmp of the two chips' binary forms; the differing
// neuron is the last of core 3, so memcmp runs through all cores' neurons.
//
// Helvo2Write: a chip's full configuration through the model, the dev board's
// packets and reader/writer to the simulated chip, against the raw bulk write
// of a block stream of the same packet sizes through the same module pipe.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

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

void BM_FullWriteToBoard(benchmark::State& state) {
  sim::usb::SimUsbBus::instance().unplugAll();
  {
    sim::helvo2::SimHelvo2Board sim(sim::helvo2::BoardKind::DevBoard, FpgaBufferWords);
    helvo2::Helvo2DevBoard board(infoOf(sim));
    const std::string path = bitfile();
    if (!board.configureOpalKelly(path)) state.SkipWithError("the FPGA did not load");
    std::remove(path.c_str());
    helvo2::Helvo2Model& model = board.getModel();
    const helvo2::Helvo2Configuration config = model.getConfig();
    auto& chip = sim.chip(0);
    for (auto _ : state) {
      state.PauseTiming();
      model.reset(helvo2::ResetType::ConfigReset, 1);
      chip.clearWords();
      state.ResumeTiming();
      model.setConfig(config);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (chip.wordCount() < FullWriteWords && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      if (chip.wordCount() != FullWriteWords) {
        state.SkipWithError(("the chip got " + std::to_string(chip.wordCount()) + " words").c_str());
        break;
      }
    }
  }
  sim::usb::SimUsbBus::instance().unplugAll();
  state.SetLabel("goal<=2");
}
BENCHMARK(BM_FullWriteToBoard)
    ->Name("Helvo2Write/fullConfiguration")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);

// The block stream of the same packets: 51 words of 5 bytes to a packet,
// written in the reader/writer's largest writes.
std::vector<std::vector<std::uint8_t>> sameStream() {
  constexpr std::size_t MaxWriteWords = 16384;
  std::vector<std::vector<std::uint8_t>> writes(1);
  std::size_t words = FullWriteWords;
  std::size_t used = 0;
  while (words > 0) {
    const std::size_t inPacket = std::min<std::size_t>(words, 51);
    const std::size_t payload = inPacket * 5;
    const std::size_t packetWords = 1 + (payload + 3) / 4;
    if (used + packetWords > MaxWriteWords) {
      writes.back().resize((used + 255) / 256 * 1024, 0);
      writes.emplace_back();
      used = 0;
    }
    auto& bytes = writes.back();
    const std::uint32_t header = 0x01004000u | (3u << 8) | static_cast<std::uint32_t>(payload - 1) << 16 |
                                 static_cast<std::uint32_t>(payload - 1);
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(header >> (8 * b)));
    bytes.resize(bytes.size() + (packetWords - 1) * 4, 0x5A);
    used += packetWords;
    words -= inPacket;
  }
  writes.back().resize((used + 255) / 256 * 1024, 0);
  return writes;
}

void BM_RawBulkWrite(benchmark::State& state) {
  sim::usb::SimUsbBus::instance().unplugAll();
  {
    auto module = sim::usb::SimUsbBus::instance().plug(std::make_shared<sim::usb::SimOpalKelly>(
        "RAW", sim::helvo2::SimHelvo2Board::DevBoardProduct, FpgaBufferWords));
    opalkelly::OpalKellyDevice device(
        std::make_unique<usb::LibUSBDevice>(module->busNumber(), module->address()), "");
    const auto writes = sameStream();
    for (auto _ : state) {
      for (const auto& bytes : writes) device.writeToBlockPipeIn(0x80, 1024, bytes);
    }
  }
  sim::usb::SimUsbBus::instance().unplugAll();
}
BENCHMARK(BM_RawBulkWrite)
    ->Name("Helvo2Write/reference")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5);

}  // namespace
