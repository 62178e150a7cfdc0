// Decoding a million monitor words of a tarsk chip, measured against the
// floor that its 20-byte record sets: the same appends with nothing decoded.
// A memcpy of the same bytes stays the group's reference, as information.
//
// The stream is modelled on a running chip: spikes of the nine CNN layers in
// any mix, with runs of sensor events, input-interface events and read-backs
// between them. A second subject shows the worst case: every word of a random
// kind, so that no branch on the kind can be predicted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/DecodingStreams.h"
#include "tarsk/event/Events.h"

namespace {

// A monitor word's kind is in bits 24-27.
std::vector<std::uint8_t> chipStream() { return bench::chipLikeStream(24); }

// Both streams against the floor.
constexpr const char* goal = "against=appendRecordsWithoutDecoding goal<=1.3";

void decodeBytes(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  bench::decodeBytes<tarsk::event::OutputEvent>(state, bytes, [](const auto& in, auto& events) {
    tarsk::event::decodeWords(in.data(), in.size(), 8, tarsk::event::decodeOutputEvent, events);
  });
  state.SetLabel(goal);
}

void reference(benchmark::State& state) { bench::copyBytes(state, chipStream()); }
BENCHMARK(reference)->Name("tarsk_output_decoding/reference")->Unit(benchmark::kMillisecond);

void decodeChipStream(benchmark::State& state) { decodeBytes(state, chipStream()); }
BENCHMARK(decodeChipStream)->Name("tarsk_output_decoding/decodeWords")->Unit(benchmark::kMillisecond);

void decodeRandomKinds(benchmark::State& state) { decodeBytes(state, bench::randomKindStream()); }
BENCHMARK(decodeRandomKinds)
    ->Name("tarsk_output_decoding/decodeWordsRandomKinds")
    ->Unit(benchmark::kMillisecond);

void appendRecordsWithoutDecoding(benchmark::State& state) {
  bench::appendRecordsWithoutDecoding<tarsk::event::OutputEvent, tarsk::event::Spike>(state, chipStream());
}
BENCHMARK(appendRecordsWithoutDecoding)
    ->Name("tarsk_output_decoding/appendRecordsWithoutDecoding")
    ->Unit(benchmark::kMillisecond);

}  // namespace
