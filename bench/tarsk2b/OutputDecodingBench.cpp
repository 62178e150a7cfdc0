// Decoding a million read entries of a tarsk2b chip, measured against the
// floor that its 16-byte record sets: the same appends with nothing decoded.
// A memcpy of the same bytes stays the group's reference, as information.
//
// The stream is modelled on a running chip: spikes of the nine CNN layers in
// any mix, with runs of sensor events, monitor words and read-backs between
// them. A second subject shows the worst case: every entry of a random kind,
// so that no branch on the kind can be predicted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/DecodingStreams.h"
#include "tarsk2b/event/OutputDecoding.h"

namespace {

// An entry's kind is in bits 22-25.
std::vector<std::uint8_t> chipStream() { return bench::chipLikeStream(22); }

// Both streams against the floor.
constexpr const char* goal = "against=appendRecordsWithoutDecoding goal<=1.3";

void decodeBytes(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  bench::decodeBytes<tarsk2b::event::OutputEvent>(state, bytes, [](const auto& in, auto& events) {
    tarsk2b::event::decodeOutputEntries(in.data(), in.size(), events);
  });
  state.SetLabel(goal);
}

void reference(benchmark::State& state) { bench::copyBytes(state, chipStream()); }
BENCHMARK(reference)->Name("tarsk2b_output_decoding/reference")->Unit(benchmark::kMillisecond);

void decodeChipStream(benchmark::State& state) { decodeBytes(state, chipStream()); }
BENCHMARK(decodeChipStream)
    ->Name("tarsk2b_output_decoding/decodeOutputEntries")
    ->Unit(benchmark::kMillisecond);

void decodeRandomKinds(benchmark::State& state) { decodeBytes(state, bench::randomKindStream()); }
BENCHMARK(decodeRandomKinds)
    ->Name("tarsk2b_output_decoding/decodeOutputEntriesRandomKinds")
    ->Unit(benchmark::kMillisecond);

void appendRecordsWithoutDecoding(benchmark::State& state) {
  bench::appendRecordsWithoutDecoding<tarsk2b::event::OutputEvent, tarsk2b::event::Spike>(state,
                                                                                          chipStream());
}
BENCHMARK(appendRecordsWithoutDecoding)
    ->Name("tarsk2b_output_decoding/appendRecordsWithoutDecoding")
    ->Unit(benchmark::kMillisecond);

}  // namespace
