/*
 * Drains queued batches of output events into per-neuron lists when a getter calls read, which
 * passes each event through file to the handler for its type. Monitored state goes to the list at
 * the neuron's offset in its monitor range, while readout values and spike counts share time steps
 * tracked by lastTimestamp. Until setConfiguration has run the series hold no lists, so state is
 * ignored and spikes are refused.
 */
#include "zephin/NeuronStateSinkNode.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <variant>

namespace zephin {

namespace {

using configuration::NeuronRange;

// Lists a monitor range fills: the neurons of the range that exist.
std::size_t listsFor(const std::optional<NeuronRange>& range, std::uint64_t neurons) {
  if (!range) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(neurons - range->neuron_id, range->length));
}

template <class Value>
void fileState(const std::optional<NeuronRange>& range, std::uint16_t neuronId, Value value,
               NeuronStateSinkNode::Series& series) {
  if (!range) return;
  // The unsigned difference checks both ends at once: for a range from neuron 10 with 4 lists,
  // neuron 12 goes to list 2, while neuron 9 wraps to a huge number and fails the bound.
  const std::uint64_t list = std::uint64_t{neuronId} - range->neuron_id;
  if (list < series.size()) series[list].push_back(static_cast<std::int16_t>(value));
}

}  // namespace

void NeuronStateSinkNode::reset() {
  while (inputChannel->tryReceive()) {
  }
  for (Series* series :
       {&vMemSeries, &iSynSeries, &iSyn2Series, &spikeSeries, &outputVMemSeries, &outputSpikeSeries}) {
    for (auto& list : *series) list.clear();
  }
  // Cleared with the lists, so that the next spike opens a new step even if its timestamp is lower
  // than the last one seen.
  lastTimestamp.reset();
}

void NeuronStateSinkNode::setConfiguration(const configuration::ZephinConfiguration& config) {
  const std::uint64_t reservoir = configuration::getReservoirNeuronCount(config.reservoir);
  const std::uint64_t outputs = configuration::getOutputNeuronCount(config.readout);
  const auto& debug = config.debug;
  // Has to precede the resizing: waiting batches would otherwise be filed by the new ranges, and
  // resize keeps the contents of lists that already exist.
  reset();
  vMemSeries.resize(listsFor(debug.monitor_neuron_v_mem, reservoir + outputs));
  iSynSeries.resize(listsFor(debug.monitor_neuron_i_syn, reservoir + outputs));
  iSyn2Series.resize(listsFor(debug.monitor_neuron_i_syn2, reservoir));
  spikeSeries.resize(listsFor(debug.monitor_neuron_spike, reservoir));
  outputVMemSeries.resize(outputs);
  outputSpikeSeries.resize(outputs);
  configuration = config;
}

void NeuronStateSinkNode::read() {
  refusedSpikes = 0;
  while (auto batch = inputChannel->tryReceive()) {
    if (!*batch) continue;
    for (const auto& e : **batch) file(e);
  }
  // Refusals are reported after everything waiting is filed, so that one bad
  // spike costs neither the events around it nor the next call's data.
  if (refusedSpikes == 0) return;
  std::string message = "Spike of readout neuron " + std::to_string(firstRefusedNeuron) + " outside the " +
                        std::to_string(outputSpikeSeries.size()) + " readout neurons configured.";
  if (refusedSpikes > 1) message += " " + std::to_string(refusedSpikes) + " such spikes were dropped.";
  refusedSpikes = 0;
  throw std::out_of_range(message);
}

void NeuronStateSinkNode::file(const event::OutputEvent& e) {
  const auto& debug = configuration.debug;
  // Records of a type without a branch here are ignored.
  std::visit(
      [&](const auto& record) {
        using R = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<R, event::Spike>) {
          fileSpike(record);
        } else if constexpr (std::is_same_v<R, event::Readout>) {
          fileReadout(record);
        } else if constexpr (std::is_same_v<R, event::MembranePotential>) {
          fileState(debug.monitor_neuron_v_mem, record.neuronId, record.value, vMemSeries);
        } else if constexpr (std::is_same_v<R, event::SynapticCurrent>) {
          fileState(debug.monitor_neuron_i_syn, record.neuronId, record.value, iSynSeries);
        } else if constexpr (std::is_same_v<R, event::ReservoirSynapticCurrent2>) {
          fileState(debug.monitor_neuron_i_syn2, record.neuronId, record.value, iSyn2Series);
        } else if constexpr (std::is_same_v<R, event::ReservoirSpike>) {
          fileState(debug.monitor_neuron_spike, record.neuronId, record.count, spikeSeries);
        }
      },
      e);
}

void NeuronStateSinkNode::fileSpike(const event::Spike& spike) {
  // A spike of a neuron without a list opens no time step: it is refused.
  if (spike.neuronId >= outputSpikeSeries.size()) {
    if (refusedSpikes++ == 0) firstRefusedNeuron = spike.neuronId;
    return;
  }
  // Only a later timestamp opens a step, with a 0 in every list: spikes of neurons 1 and 3 at time
  // 5 share one entry, and a spike with an older timestamp counts in the newest step.
  if (!lastTimestamp || *lastTimestamp < spike.timestamp) {
    lastTimestamp = spike.timestamp;
    for (auto& list : outputSpikeSeries) list.push_back(0);
  }
  auto& list = outputSpikeSeries[spike.neuronId];
  // A step opened before this list existed has no count of its own yet.
  if (list.empty()) list.push_back(0);
  ++list.back();
}

void NeuronStateSinkNode::fileReadout(const event::Readout& readout) {
  // Marks the step as open, so that a spike of the same timestamp arriving after the readout adds
  // to this step's count.
  lastTimestamp = readout.timestamp;
  for (std::size_t i = 0; i < outputVMemSeries.size(); ++i) {
    // A readout with fewer values than configured neurons fills the rest with 0.
    const std::int16_t value = i < readout.neuron_values.size() ? readout.neuron_values[i] : 0;
    outputVMemSeries[i].push_back(value);
    // Where spikes of this step came first, their entry exists and is kept; where none came, a 0
    // is appended.
    outputSpikeSeries[i].resize(outputVMemSeries[i].size(), 0);
  }
}

// Each getter returns a copy of everything filed since the last reset, not just the new entries.
// If read throws, the events are already filed, so a second call returns them.
#define ZEPHIN_SERIES_GETTER(Name, series)                  \
  NeuronStateSinkNode::Series NeuronStateSinkNode::Name() { \
    read();                                                 \
    return series;                                          \
  }

ZEPHIN_SERIES_GETTER(getReservoirVMem, vMemSeries)
ZEPHIN_SERIES_GETTER(getReservoirISyn, iSynSeries)
ZEPHIN_SERIES_GETTER(getReservoirISyn2, iSyn2Series)
ZEPHIN_SERIES_GETTER(getReservoirSpike, spikeSeries)
ZEPHIN_SERIES_GETTER(getOutputVMem, outputVMemSeries)
ZEPHIN_SERIES_GETTER(getOutputSpike, outputSpikeSeries)

#undef ZEPHIN_SERIES_GETTER

}  // namespace zephin
