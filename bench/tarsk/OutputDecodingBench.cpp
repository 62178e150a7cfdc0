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
#include <vector>

#include "common/DecodingStreams.h"
#include "tarsk/event/Events.h"

namespace {

// A monitor word's kind is in bits 24-27.
std::vector<std::uint8_t> chipStream() { return bench::chipLikeStream(24); }

void decodeBytes(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  bench::decodeBytes<tarsk::event::OutputEvent>(state, bytes, [](const auto& in, auto& events) {
    tarsk::event::decodeWords(in.data(), in.size(), 8, tarsk::event::decodeOutputEvent, events);
  });
}

void reference(benchmark::State& state) { bench::copyBytes(state, chipStream()); }
BENCHMARK(reference)->Name("tarsk_output_decoding/reference")->Unit(benchmark::kMillisecond);

void decodeChipStream(benchmark::State& state) {
  decodeBytes(state, chipStream());
  state.SetLabel("goal<=3");
}
BENCHMARK(decodeChipStream)->Name("tarsk_output_decoding/decodeWords")->Unit(benchmark::kMillisecond);

void decodeRandomKinds(benchmark::State& state) { decodeBytes(state, bench::randomKindStream()); }
BENCHMARK(decodeRandomKinds)
    ->Name("tarsk_output_decoding/decodeWordsRandomKinds")
    ->Unit(benchmark::kMillisecond);

}  // namespace
