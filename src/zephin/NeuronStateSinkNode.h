#pragma once

// A graph sink for zephin output events that files the neuron-state read-outs
// of the monitored neurons and the readout layer's values into time series,
// one list per neuron, for Python to fetch after a run. It is passive: events
// wait in its input channel until a getter or reset runs.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "graph/nodes/SinkNode.h"
#include "ruvex/Meta.h"
#include "zephin/configuration/ZephinConfiguration.h"
#include "zephin/event/OutputEvents.h"

namespace zephin {

class NeuronStateSinkNode : public graph::nodes::SinkNode<std::shared_ptr<std::vector<event::OutputEvent>>> {
 public:
  using Series = std::vector<std::vector<std::int16_t>>;

  // Drops the waiting batches and empties every series; their number stays.
  void reset();
  // Resets, then sizes the series for the configuration's monitor ranges and
  // readout neurons.
  void setConfiguration(const configuration::ZephinConfiguration& config);

  Series getReservoirVMem();
  Series getReservoirISyn();
  Series getReservoirISyn2();
  Series getReservoirSpike();
  Series getOutputVMem();
  Series getOutputSpike();

  // Files every waiting batch, then raises one out-of-range error if spikes
  // of neurons outside the readout layer were refused on the way.
  void read();

 private:
  void file(const event::OutputEvent& e);
  void fileSpike(const event::Spike& spike);
  void fileReadout(const event::Readout& readout);

  configuration::ZephinConfiguration configuration;
  Series vMemSeries;
  Series iSynSeries;
  Series iSyn2Series;
  Series spikeSeries;
  std::optional<std::uint32_t> lastTimestamp;
  Series outputVMemSeries;
  Series outputSpikeSeries;
  // Spikes refused during the running read, and the neuron of the first.
  std::size_t refusedSpikes = 0;
  std::uint8_t firstRefusedNeuron = 0;
};

}  // namespace zephin

template <>
struct ruvex::MetaHolder<zephin::NeuronStateSinkNode> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<vessa::NodeInterface>;
};

template <>
struct ruvex::MetaFunctionHolder<zephin::NeuronStateSinkNode> {
  using N = zephin::NeuronStateSinkNode;
  static constexpr auto memberFuncs = std::make_tuple(
      method("reset", &N::reset), method("setConfiguration", &N::setConfiguration, parameters("config")),
      method("getReservoirVMem", &N::getReservoirVMem), method("getReservoirISyn", &N::getReservoirISyn),
      method("getReservoirISyn2", &N::getReservoirISyn2), method("getReservoirSpike", &N::getReservoirSpike),
      method("getOutputVMem", &N::getOutputVMem), method("getOutputSpike", &N::getOutputSpike),
      method("getInputChannel", &N::getInput));
};
