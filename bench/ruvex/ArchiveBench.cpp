// Encoding and decoding of large payloads against copying the same bytes into
// a fresh buffer: the encoder must produce a new buffer too, so the reference
// includes the allocation.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "ruvex/Serialization.h"

namespace {

constexpr std::size_t byteCount = 1 << 20;
constexpr std::size_t doubleCount = 1'000'000;

template <class T>
std::vector<T> payload(std::size_t count) {
  std::vector<T> values(count);
  // The cast wraps for bytes, so index 7 gives 259 and stores 3; doubles hold every product
  // exactly.
  for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<T>(i * 37);
  return values;
}

template <class T>
void reference(benchmark::State& state, std::size_t count) {
  const auto values = payload<T>(count);
  // The 8 extra bytes match the size that encode and decode report, so a million doubles count as
  // 8,000,008 bytes in all three rates. The copy leaves them unwritten.
  const std::size_t size = count * sizeof(T) + 8;
  for (auto _ : state) {
    auto* copy = static_cast<unsigned char*>(::operator new(size));
    std::memcpy(copy, values.data(), count * sizeof(T));
    // Lets the pointer escape, so that the compiler cannot drop the allocation and the copy as
    // unused.
    benchmark::DoNotOptimize(copy);
    ::operator delete(copy);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

template <class T>
void encode(benchmark::State& state, std::size_t count) {
  // Built before the loop, so that filling the vector is not timed.
  const auto values = payload<T>(count);
  for (auto _ : state) {
    auto bytes = ruvex::serializeToBuffer(values);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(count * sizeof(T) + 8));
  state.SetLabel("goal<=2");
}

template <class T>
void decode(benchmark::State& state, std::size_t count) {
  std::stringstream stream = ruvex::sstreamFromBuffer(ruvex::serializeToBuffer(payload<T>(count)));
  for (auto _ : state) {
    // One stream serves all iterations. Without the rewind, the second would start reading where
    // the first stopped.
    stream.seekg(0);
    auto values = ruvex::deserializeElement<std::vector<T>>(stream);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(count * sizeof(T) + 8));
  state.SetLabel("goal<=2");
}

// The initializer runs before main, so the cases are registered by the time benchmarks are run.
// The last argument of each call is passed on as the function's count.
const bool registered = [] {
  benchmark::RegisterBenchmark("Bytes1MB/reference", reference<unsigned char>, byteCount);
  benchmark::RegisterBenchmark("Bytes1MB/encode", encode<unsigned char>, byteCount);
  benchmark::RegisterBenchmark("Bytes1MB/decode", decode<unsigned char>, byteCount);
  benchmark::RegisterBenchmark("Doubles1M/reference", reference<double>, doubleCount);
  benchmark::RegisterBenchmark("Doubles1M/encode", encode<double>, doubleCount);
  benchmark::RegisterBenchmark("Doubles1M/decode", decode<double>, doubleCount);
  return true;
}();

}  // namespace
