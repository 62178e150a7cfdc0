#pragma once

// The streams that output decoders are measured on, and the loops that
// measure them: a memcpy of the stream's bytes (the reference), a decoder
// appending records to a reserved vector, and the same appends with nothing
// decoded (the floor of the record layout, which a decoder is measured
// against). A stream is a million 8-byte entries, each entry's kind in the
// four bits from `kindShift` up.

#include <benchmark/benchmark.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <variant>
#include <vector>

#include "util/AppendDecoded.h"

namespace bench {

constexpr std::size_t streamEntries = 1'000'000;

inline std::vector<std::uint8_t> bytesOf(const std::vector<std::uint64_t>& entries) {
  std::vector<std::uint8_t> bytes(entries.size() * 8);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    for (std::size_t b = 0; b < 8; ++b) bytes[8 * k + b] = static_cast<std::uint8_t>(entries[k] >> (8 * b));
  }
  return bytes;
}

// As a running chip sends: runs of 1 to 64 entries, seven in eight runs spikes
// of random layers (kinds 0-8), the rest one of the other kinds (9-15).
inline std::vector<std::uint8_t> chipLikeStream(unsigned kindShift) {
  const auto withKind = [kindShift](std::uint64_t entry, std::uint64_t kind) {
    return (entry & ~(std::uint64_t{0xF} << kindShift)) | kind << kindShift;
  };
  std::mt19937_64 engine(42);
  std::vector<std::uint64_t> entries;
  entries.reserve(streamEntries);
  while (entries.size() < streamEntries) {
    const bool spikes = engine() % 8 != 0;
    const std::uint64_t otherKind = 9 + engine() % 7;
    for (std::size_t n = 1 + engine() % 64; n > 0 && entries.size() < streamEntries; --n) {
      entries.push_back(withKind(engine(), spikes ? engine() % 9 : otherKind));
    }
  }
  return bytesOf(entries);
}

// Every entry random, its kind too: no branch on the kind can be predicted.
inline std::vector<std::uint8_t> randomKindStream() {
  std::mt19937_64 engine(7);
  std::vector<std::uint64_t> entries(streamEntries);
  for (auto& entry : entries) entry = engine();
  return bytesOf(entries);
}

inline void copyBytes(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> copy(bytes.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

// `decode(bytes, events)` appends the records of the bytes to events.
template <class Event, class Decode>
void decodeBytes(benchmark::State& state, const std::vector<std::uint8_t>& bytes, Decode decode) {
  std::vector<Event> events;
  events.reserve(streamEntries);
  for (auto _ : state) {
    events.clear();
    decode(bytes, events);
    benchmark::DoNotOptimize(events.data());
    benchmark::ClobberMemory();
  }
}

// The floor that the record layout sets: the appends of a decoder, with
// records as large as the decoder's, each only the entry's bytes moved into a
// `Spike` (zero-extended) without decoding a field. A decoder's time over it
// is its decoding.
template <class Record, class Spike>
void appendRecordsWithoutDecoding(benchmark::State& state, const std::vector<std::uint8_t>& bytes) {
  static_assert(sizeof(Spike) % 4 == 0 && sizeof(Spike) >= 8, "an entry's bytes fit in the spike");
  std::vector<Record> events;
  events.reserve(streamEntries);
  const auto undecoded = [data = bytes.data()](std::size_t k) {
    std::array<std::uint32_t, sizeof(Spike) / 4> words{};
    std::memcpy(words.data(), data + 8 * k, 8);
    return Record(std::in_place_type<Spike>, std::bit_cast<Spike>(words));
  };
  for (auto _ : state) {
    events.clear();
    util::appendDecoded(events, bytes.size() / 8, undecoded);
    benchmark::DoNotOptimize(events.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace bench
