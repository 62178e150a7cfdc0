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
#include <vector>

#include "common/DecodingStreams.h"
#include "tarsk2b/event/OutputDecoding.h"
#include "util/AppendDecoded.h"

namespace {

// An entry's kind is in bits 22-25.
std::vector<std::uint8_t> chipStream() { return bench::chipLikeStream(22); }

void decodeBytes(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  bench::decodeBytes<tarsk2b::event::OutputEvent>(state, bytes, [](const auto& in, auto& events) {
    tarsk2b::event::decodeOutputEntries(in.data(), in.size(), events);
  });
}

void reference(benchmark::State& state) { bench::copyBytes(state, chipStream()); }
BENCHMARK(reference)->Name("tarsk2b_output_decoding/reference")->Unit(benchmark::kMillisecond);

void decodeChipStream(benchmark::State& state) {
  decodeBytes(state, chipStream());
  state.SetLabel("goal<=3");
}
BENCHMARK(decodeChipStream)
    ->Name("tarsk2b_output_decoding/decodeOutputEntries")
    ->Unit(benchmark::kMillisecond);

void decodeRandomKinds(benchmark::State& state) { decodeBytes(state, bench::randomKindStream()); }
BENCHMARK(decodeRandomKinds)
    ->Name("tarsk2b_output_decoding/decodeOutputEntriesRandomKinds")
    ->Unit(benchmark::kMillisecond);

void appendRecordsWithoutDecoding(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = chipStream();
  std::vector<tarsk2b::event::OutputEvent> events;
  events.reserve(bench::streamEntries);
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
