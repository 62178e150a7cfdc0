// Decoding a million monitor words of a tarsk chip against copying the same
// bytes with memcpy: the decoder reads every word once and writes one record,
// so it should stay within a small multiple of the copy.
//
// The stream is modelled on a running chip: spikes of the nine CNN layers in
// any mix, with runs of sensor events, input-interface events and read-backs
// between them. A second subject, without a goal, shows the worst case: every
// word of a random kind, so that no branch can be predicted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tarsk/event/Events.h"

namespace {

constexpr std::size_t wordCount = 1'000'000;

std::uint64_t withKind(std::uint64_t word, std::uint64_t kind) {
  return (word & ~(std::uint64_t{0xF} << 24)) | kind << 24;
}

std::vector<std::uint8_t> bytesOf(const std::vector<std::uint64_t>& words) {
  std::vector<std::uint8_t> bytes(words.size() * 8);
  for (std::size_t k = 0; k < words.size(); ++k) {
    for (std::size_t b = 0; b < 8; ++b) bytes[8 * k + b] = static_cast<std::uint8_t>(words[k] >> (8 * b));
  }
  return bytes;
}

// Runs of 1 to 64 words: seven in eight are spikes of random layers, the rest
// one of the other kinds.
std::vector<std::uint8_t> chipStream() {
  std::mt19937_64 engine(42);
  std::vector<std::uint64_t> words;
  words.reserve(wordCount);
  while (words.size() < wordCount) {
    const bool spikes = engine() % 8 != 0;
    const std::uint64_t otherKind = 9 + engine() % 7;
    for (std::size_t n = 1 + engine() % 64; n > 0 && words.size() < wordCount; --n) {
      words.push_back(withKind(engine(), spikes ? engine() % 9 : otherKind));
    }
  }
  return bytesOf(words);
}

std::vector<std::uint8_t> randomKinds() {
  std::mt19937_64 engine(7);
  std::vector<std::uint64_t> words(wordCount);
  for (auto& word : words) word = engine();
  return bytesOf(words);
}

void copyBytes(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

void decodeBytes(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  std::vector<tarsk::event::OutputEvent> events;
  events.reserve(wordCount);
  for (auto _ : state) {
    events.clear();
    tarsk::event::decodeWords(bytes.data(), bytes.size(), 8, tarsk::event::decodeOutputEvent, events);
    benchmark::DoNotOptimize(events.data());
    benchmark::ClobberMemory();
  }
}

void reference(benchmark::State& state) { copyBytes(state, chipStream()); }
BENCHMARK(reference)->Name("tarsk_output_decoding/reference")->Unit(benchmark::kMillisecond);

void decodeChipStream(benchmark::State& state) {
  decodeBytes(state, chipStream());
  state.SetLabel("goal<=3");
}
BENCHMARK(decodeChipStream)->Name("tarsk_output_decoding/decodeWords")->Unit(benchmark::kMillisecond);

void decodeRandomKinds(benchmark::State& state) { decodeBytes(state, randomKinds()); }
BENCHMARK(decodeRandomKinds)
    ->Name("tarsk_output_decoding/decodeWordsRandomKinds")
    ->Unit(benchmark::kMillisecond);

}  // namespace
