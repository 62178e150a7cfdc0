// Events per second through source -> member select -> buffer sink, against a
// hand-written loop that makes the same selection over the same batches and
// collects what passes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <variant>
#include <vector>

#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/MemberSelectNode.h"
#include "sim/SimEvents.h"

namespace {

using simchip::event::DvsEvent;
using simchip::event::OutputEvent;
using simchip::event::Spike;

// Spikes of four layers with a sensor event now and then; layers 0 and 2 pass.
std::vector<OutputEvent> makeBatch(std::int64_t size) {
  std::vector<OutputEvent> batch;
  batch.reserve(static_cast<std::size_t>(size));
  for (std::int64_t i = 0; i < size; ++i) {
    if (i % 10 == 9) {
      batch.emplace_back(DvsEvent{true, 1, 2, static_cast<std::uint32_t>(i)});
    } else {
      batch.emplace_back(Spike{static_cast<std::uint8_t>(i % 4), 1, 2, 3, static_cast<std::uint32_t>(i)});
    }
  }
  return batch;
}

void BM_SourceSelectSink(benchmark::State& state) {
  const auto batch = makeBatch(state.range(0));
  graph::nodes::BasicSourceNode<OutputEvent> source;
  graph::nodes::MemberSelectNode<OutputEvent> select;
  graph::nodes::BufferSinkNode<OutputEvent> sink;
  source.addDestination(select.getInput());
  select.addDestination(sink.getInput());
  select.setWhiteList({0, 2}, "layer");
  for (auto _ : state) {
    source.write(batch);
    select.apply();
    auto selected = sink.getEvents();
    benchmark::DoNotOptimize(selected.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetLabel("goal<=2");
}

// Reference: the batch arrives as a copy, as a device hands over its events;
// the loop keeps the spikes of layers 0 and 2.
void BM_HandWrittenSelection(benchmark::State& state) {
  const auto batch = makeBatch(state.range(0));
  for (auto _ : state) {
    const std::vector<OutputEvent> arrived(batch);
    std::vector<OutputEvent> selected;
    selected.reserve(arrived.size());
    for (const auto& event : arrived) {
      const auto* spike = std::get_if<Spike>(&event);
      if (spike != nullptr && (spike->layer == 0 || spike->layer == 2)) selected.push_back(event);
    }
    benchmark::DoNotOptimize(selected.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SourceSelectSink)->Name("GraphSelect1000/graph")->Arg(1000);
BENCHMARK(BM_HandWrittenSelection)->Name("GraphSelect1000/reference")->Arg(1000);
BENCHMARK(BM_SourceSelectSink)->Name("GraphSelect100000/graph")->Arg(100000);
BENCHMARK(BM_HandWrittenSelection)->Name("GraphSelect100000/reference")->Arg(100000);

}  // namespace
