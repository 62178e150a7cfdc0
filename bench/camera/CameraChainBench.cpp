// Camera events per second through source -> crop -> decimate -> rescale ->
// buffer sink, against a hand-written loop that makes the same selection and
// the same coordinate changes over the same events.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "camera/event/DvsEvent.h"
#include "graph/nodes/BasicSourceNode.h"
#include "graph/nodes/BufferSinkNode.h"
#include "graph/nodes/EventCropNode.h"
#include "graph/nodes/EventDecimateNode.h"
#include "graph/nodes/EventRescaleNode.h"

namespace {

using camera::event::DvsEvent;

// A DAVIS 346 sweep: every pixel row by row, alternating polarity.
std::vector<DvsEvent> makeBatch(std::int64_t size) {
  std::vector<DvsEvent> batch;
  batch.reserve(static_cast<std::size_t>(size));
  for (std::int64_t i = 0; i < size; ++i) {
    DvsEvent event;
    event.x = static_cast<std::uint16_t>(i % 346);
    event.y = static_cast<std::uint16_t>((i / 346) % 260);
    event.polarity = i % 2 == 0;
    event.timestamp = i;
    batch.push_back(event);
  }
  return batch;
}

// The central 256 x 256 pixels, one event in two, halved to 128 x 128.
constexpr std::int32_t xtl = 45, ytl = 2, xbr = 300, ybr = 257;

void BM_CropDecimateRescale(benchmark::State& state) {
  const auto batch = makeBatch(state.range(0));
  graph::nodes::BasicSourceNode<DvsEvent> source;
  graph::nodes::EventCropNode<DvsEvent> crop;
  graph::nodes::EventDecimateNode<DvsEvent> decimate;
  graph::nodes::EventRescaleNode<DvsEvent> rescale;
  graph::nodes::BufferSinkNode<DvsEvent> sink;
  source.addDestination(crop.getInputChannel());
  crop.connectTo(decimate);
  decimate.connectTo(rescale);
  rescale.connectTo(sink);
  crop.setROI(xtl, ytl, xbr, ybr);
  decimate.setDecimationFraction(2, 1);
  rescale.setRescalingCoefficients(2.0, 2.0);
  for (auto _ : state) {
    source.write(batch);
    crop.apply();
    decimate.apply();
    rescale.apply();
    auto out = sink.getEvents();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetLabel("goal<=2");
}

// Reference: the batch arrives as a copy, as a camera hands over its events;
// one loop crops, counts, shifts and halves.
void BM_HandWrittenChain(benchmark::State& state) {
  const auto batch = makeBatch(state.range(0));
  std::uint64_t counter = 0;
  for (auto _ : state) {
    const std::vector<DvsEvent> arrived(batch);
    std::vector<DvsEvent> out;
    out.reserve(arrived.size());
    for (const auto& event : arrived) {
      if (event.x < xtl || event.x > xbr || event.y < ytl || event.y > ybr) continue;
      if (counter++ % 2 != 0) continue;
      DvsEvent moved = event;
      moved.x = static_cast<std::uint16_t>(static_cast<std::int32_t>((event.x - xtl) / 2.0));
      moved.y = static_cast<std::uint16_t>(static_cast<std::int32_t>((event.y - ytl) / 2.0));
      out.push_back(moved);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_CropDecimateRescale)->Name("CameraChain1000/graph")->Arg(1000);
BENCHMARK(BM_HandWrittenChain)->Name("CameraChain1000/reference")->Arg(1000);
BENCHMARK(BM_CropDecimateRescale)->Name("CameraChain100000/graph")->Arg(100000);
BENCHMARK(BM_HandWrittenChain)->Name("CameraChain100000/reference")->Arg(100000);

}  // namespace
