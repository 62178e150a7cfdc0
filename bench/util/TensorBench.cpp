// Nested-list conversion of a layer's weights (64 x 64 x 3 x 3 int8), both
// ways, against copying the same values by hand with the shape known in
// advance: the conversions add the shape walk and the consistency checks,
// which must stay cheap beside the copying that both do.

#include <benchmark/benchmark.h>

#include "util/tensor/Array.h"

namespace {

using Weights = util::tensor::Array<signed char, 4>;
using List = util::tensor::Nested<signed char, 4>;

Weights weights() {
  Weights array(64, 64, 3, 3);
  for (std::size_t i = 0; i < array.values.size(); ++i) array.values[i] = static_cast<signed char>(i * 7);
  return array;
}

List handBuilt(const Weights& array) {
  List list(64);
  auto it = array.values.begin();
  for (auto& a : list) {
    a.resize(64);
    for (auto& b : a) {
      b.resize(3);
      for (auto& c : b) {
        c.assign(it, it + 3);
        it += 3;
      }
    }
  }
  return list;
}

void reference(benchmark::State& state) {
  const Weights array = weights();
  for (auto _ : state) benchmark::DoNotOptimize(handBuilt(array));
}
BENCHMARK(reference)->Name("tensor_list/reference");

void buildList(benchmark::State& state) {
  const Weights array = weights();
  for (auto _ : state) benchmark::DoNotOptimize(util::tensor::buildList(array));
  state.SetLabel("goal<=1.5");
}
BENCHMARK(buildList)->Name("tensor_list/buildList");

void flattenReference(benchmark::State& state) {
  const List list = handBuilt(weights());
  for (auto _ : state) {
    std::vector<signed char> values;
    values.reserve(64 * 64 * 3 * 3);
    for (const auto& a : list)
      for (const auto& b : a)
        for (const auto& c : b) values.insert(values.end(), c.begin(), c.end());
    benchmark::DoNotOptimize(values);
  }
}
BENCHMARK(flattenReference)->Name("tensor_from_list/reference");

void arrayFromVector(benchmark::State& state) {
  const List list = handBuilt(weights());
  for (auto _ : state) benchmark::DoNotOptimize(util::tensor::arrayFromVector<signed char, 4>(list));
  state.SetLabel("goal<=2");
}
BENCHMARK(arrayFromVector)->Name("tensor_from_list/arrayFromVector");

}  // namespace
