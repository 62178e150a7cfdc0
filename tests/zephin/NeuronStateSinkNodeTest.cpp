// The neuron-state sink: series sized by the monitor ranges, time steps of
// the readout neurons, and what it drops.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "graph/nodes/BasicSourceNode.h"
#include "zephin/ConfigurationFixtures.h"
#include "zephin/NeuronStateSinkNode.h"

namespace zephin {
namespace {

using configuration::NeuronRange;
using event::OutputEvent;
using fixtures::withSizes;
using Series = NeuronStateSinkNode::Series;

// A source node feeds the sink under test, one batch per send(), and the cases read back through
// the getters what was filed. All cases but one set a configuration first, since it decides which
// neurons get a series and how many readout neurons there are. A series has one row per neuron and
// one column per filed value or time step. A spike from outside the readout layer makes the next
// getter throw, once, and the getters after it return the data.
class ZephinNeuronStateSinkTest : public testing::Test {
 protected:
  ZephinNeuronStateSinkTest() { source.connectTo(sink); }

  void send(std::vector<OutputEvent> events) { source.write(std::move(events)); }

  graph::nodes::BasicSourceNode<OutputEvent> source;
  NeuronStateSinkNode sink;
};

TEST_F(ZephinNeuronStateSinkTest, MonitorRangesSizeTheSeries) {
  auto config = withSizes(100, 2);
  config.debug.monitor_neuron_v_mem = NeuronRange(95, 10);
  config.debug.monitor_neuron_i_syn2 = NeuronRange(95, 10);
  sink.setConfiguration(config);
  // The range covers ids 95 to 104. Reservoir neurons end at 99 and the readout neurons follow as
  // 100 and 101, so the membrane potential gets 5 + 2 = 7 rows in all, and the second synaptic
  // current, kept for reservoir neurons only, gets 5.
  EXPECT_EQ(sink.getReservoirVMem().size(), 7u);
  EXPECT_EQ(sink.getReservoirISyn2().size(), 5u);
  EXPECT_EQ(sink.getReservoirISyn().size(), 0u);
  EXPECT_EQ(sink.getOutputVMem().size(), 2u);
}

TEST_F(ZephinNeuronStateSinkTest, StatesAreFiledPerNeuronAndOthersDropped) {
  auto config = withSizes(10, 1);
  config.debug.monitor_neuron_v_mem = NeuronRange(2, 2);
  config.debug.monitor_neuron_spike = NeuronRange(0, 1);
  sink.setConfiguration(config);
  send({event::MembranePotential{3, -4}, event::MembranePotential{1, 9}, event::MembranePotential{2, 5},
        event::ReservoirSpike{0, 3}, event::SynapticCurrent{2, 1}, event::RegisterValue{1, 1}});
  // Rows count from the start of the range: neuron 2 is row 0 and neuron 3 is row 1, whatever
  // order they arrive in. Neuron 1 lies before the range and synaptic currents have none set, so
  // neither leaves a value.
  EXPECT_EQ(sink.getReservoirVMem(), (Series{{5}, {-4}}));
  EXPECT_EQ(sink.getReservoirSpike(), (Series{{3}}));
}

TEST_F(ZephinNeuronStateSinkTest, SpikesCountPerTimeStep) {
  sink.setConfiguration(withSizes(1, 2));
  send({event::Spike{1, 5}, event::Spike{1, 5}, event::Spike{0, 3}, event::Spike{0, 6}});
  // The spike at 5 opens the first step. The one at 3 is older and opens none, so it counts into
  // that step; the one at 6 opens the second.
  EXPECT_EQ(sink.getOutputSpike(), (Series{{1, 1}, {2, 0}}));
}

TEST_F(ZephinNeuronStateSinkTest, ReadoutOpensTheStepItsSpikesCountInto) {
  sink.setConfiguration(withSizes(1, 2));
  send({event::Readout{{7, 8}, 4}, event::Spike{0, 4}, event::Readout{{1}, 5}});
  // The second readout carries one value for two neurons, so the missing one is filed as 0.
  EXPECT_EQ(sink.getOutputVMem(), (Series{{7, 1}, {8, 0}}));
  EXPECT_EQ(sink.getOutputSpike(), (Series{{1, 0}, {0, 0}}));
}

TEST_F(ZephinNeuronStateSinkTest, UnconfiguredNodeRefusesOutputSpikesOnce) {
  send({event::Spike{0, 1}});
  EXPECT_THROW(sink.getOutputSpike(), std::out_of_range);
  // The throw used up the refusal; with no readout neurons configured, the series has no rows.
  EXPECT_EQ(sink.getOutputSpike(), Series{});
}

// The text of the refusal a getter raises, or "" when it raises none.
template <class Getter>
std::string refusal(Getter getter) {
  try {
    getter();
  } catch (const std::out_of_range& error) {
    return error.what();
  }
  return "";
}

TEST_F(ZephinNeuronStateSinkTest, RefusedSpikeOpensNoStepAndCostsNoOtherEvent) {
  sink.setConfiguration(withSizes(1, 2));
  // Had the refused spike at 6 opened a step, the spike at 5 after it would
  // count into that step.
  send({event::Spike{0, 5}, event::Spike{7, 6}, event::Spike{1, 5}, event::Readout{{3, 4}, 5}});
  EXPECT_EQ(refusal([&] { sink.getOutputVMem(); }),
            "Spike of readout neuron 7 outside the 2 readout neurons configured.");
  // The readout at 5 joins the step that the spikes at 5 share, hence a single column.
  EXPECT_EQ(sink.getOutputSpike(), (Series{{1}, {1}}));
  EXPECT_EQ(sink.getOutputVMem(), (Series{{3}, {4}}));
}

TEST_F(ZephinNeuronStateSinkTest, BatchesAfterARefusalAreFiledAndTheRefusalReportedOnce) {
  auto config = withSizes(4, 1);
  config.debug.monitor_neuron_v_mem = NeuronRange(0, 1);
  sink.setConfiguration(config);
  send({event::Spike{3, 1}, event::MembranePotential{0, 11}});
  send({event::Spike{0, 2}, event::Spike{9, 2}, event::MembranePotential{0, 12}});
  // The text names the first refused neuron, 3, and counts the refusals of both batches.
  EXPECT_EQ(
      refusal([&] { sink.getReservoirVMem(); }),
      "Spike of readout neuron 3 outside the 1 readout neurons configured. 2 such spikes were dropped.");
  EXPECT_EQ(sink.getReservoirVMem(), (Series{{11, 12}}));
  EXPECT_EQ(sink.getOutputSpike(), (Series{{1}}));
}

TEST_F(ZephinNeuronStateSinkTest, ResetDropsWhatWaits) {
  auto config = withSizes(2, 1);
  config.debug.monitor_neuron_v_mem = NeuronRange(0, 1);
  sink.setConfiguration(config);
  send({event::MembranePotential{0, 1}});
  sink.reset();
  send({event::MembranePotential{0, 2}});
  // The configuration outlives the reset: the second value is still filed under the range set
  // before it.
  EXPECT_EQ(sink.getReservoirVMem(), (Series{{2}}));
}

}  // namespace
}  // namespace zephin
