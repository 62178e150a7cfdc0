// Decoding a million read entries of a tarsk2b chip against copying the same
// bytes with memcpy: the decoder reads every entry once and writes one record,
// so it should stay within a small multiple of the copy.
//
// The stream is modelled on a running chip: spikes of the nine CNN layers in
// any mix, with runs of sensor events, monitor words and read-backs between
// them. A second subject, without a goal, shows the worst case: every entry of
// a random kind, so that no branch can be predicted. A third shows the floor
// that the record layout sets: the same appends of 16-byte records, each only
// the entry's bytes moved into a spike without decoding a field.
#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tarsk2b/event/OutputDecoding.h"
#include "util/AppendDecoded.h"

namespace {

constexpr std::size_t entryCount = 1'000'000;

std::uint64_t withKind(std::uint64_t entry, std::uint64_t kind) {
  return (entry & ~(std::uint64_t{0xF} << 22)) | kind << 22;
}

std::vector<std::uint8_t> bytesOf(const std::vector<std::uint64_t>& entries) {
  std::vector<std::uint8_t> bytes(entries.size() * 8);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    for (std::size_t b = 0; b < 8; ++b) bytes[8 * k + b] = static_cast<std::uint8_t>(entries[k] >> (8 * b));
  }
  return bytes;
}

// Runs of 1 to 64 entries: seven in eight are spikes of random layers, the
// rest one of the other kinds.
std::vector<std::uint8_t> chipStream() {
  std::mt19937_64 engine(42);
  std::vector<std::uint64_t> entries;
  entries.reserve(entryCount);
  while (entries.size() < entryCount) {
    const bool spikes = engine() % 8 != 0;
    const std::uint64_t otherKind = 9 + engine() % 7;
    for (std::size_t n = 1 + engine() % 64; n > 0 && entries.size() < entryCount; --n) {
      entries.push_back(withKind(engine(), spikes ? engine() % 9 : otherKind));
    }
  }
  return bytesOf(entries);
}

std::vector<std::uint8_t> randomKinds() {
  std::mt19937_64 engine(7);
  std::vector<std::uint64_t> entries(entryCount);
  for (auto& entry : entries) entry = engine();
  return bytesOf(entries);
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
  std::vector<tarsk2b::event::OutputEvent> events;
  events.reserve(entryCount);
  for (auto _ : state) {
    events.clear();
    tarsk2b::event::decodeOutputEntries(bytes.data(), bytes.size(), events);
    benchmark::DoNotOptimize(events.data());
    benchmark::ClobberMemory();
  }
}

void reference(benchmark::State& state) { copyBytes(state, chipStream()); }
BENCHMARK(reference)->Name("tarsk2b_output_decoding/reference")->Unit(benchmark::kMillisecond);

void decodeChipStream(benchmark::State& state) {
  decodeBytes(state, chipStream());
  state.SetLabel("goal<=3");
}
BENCHMARK(decodeChipStream)
    ->Name("tarsk2b_output_decoding/decodeOutputEntries")
    ->Unit(benchmark::kMillisecond);

void decodeRandomKinds(benchmark::State& state) { decodeBytes(state, randomKinds()); }
BENCHMARK(decodeRandomKinds)
    ->Name("tarsk2b_output_decoding/decodeOutputEntriesRandomKinds")
    ->Unit(benchmark::kMillisecond);

void appendRecordsWithoutDecoding(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = chipStream();
  std::vector<tarsk2b::event::OutputEvent> events;
  events.reserve(entryCount);
  const auto undecoded = [data = bytes.data()](std::size_t k) {
    std::array<std::uint32_t, 3> words{};
    std::memcpy(words.data(), data + 8 * k, 8);
    return tarsk2b::event::OutputEvent(std::in_place_type<tarsk2b::event::Spike>,
                                       std::bit_cast<tarsk2b::event::Spike>(words));
  };
  for (auto _ : state) {
    events.clear();
    util::appendDecoded(events, bytes.size() / 8, undecoded);
    benchmark::DoNotOptimize(events.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(appendRecordsWithoutDecoding)
    ->Name("tarsk2b_output_decoding/appendRecordsWithoutDecoding")
    ->Unit(benchmark::kMillisecond);

}  // namespace
