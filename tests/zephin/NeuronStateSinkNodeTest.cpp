// The neuron-state sink: series sized by the monitor ranges, time steps of
// the readout neurons, and what it drops.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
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
  EXPECT_EQ(sink.getReservoirVMem(), (Series{{5}, {-4}}));
  EXPECT_EQ(sink.getReservoirSpike(), (Series{{3}}));
}

TEST_F(ZephinNeuronStateSinkTest, SpikesCountPerTimeStep) {
  sink.setConfiguration(withSizes(1, 2));
  send({event::Spike{1, 5}, event::Spike{1, 5}, event::Spike{0, 3}, event::Spike{0, 6}});
  EXPECT_EQ(sink.getOutputSpike(), (Series{{1, 1}, {2, 0}}));
}

TEST_F(ZephinNeuronStateSinkTest, ReadoutOpensTheStepItsSpikesCountInto) {
  sink.setConfiguration(withSizes(1, 2));
  send({event::Readout{{7, 8}, 4}, event::Spike{0, 4}, event::Readout{{1}, 5}});
  EXPECT_EQ(sink.getOutputVMem(), (Series{{7, 1}, {8, 0}}));
  EXPECT_EQ(sink.getOutputSpike(), (Series{{1, 0}, {0, 0}}));
}

TEST_F(ZephinNeuronStateSinkTest, UnconfiguredNodeRefusesOutputSpikes) {
  send({event::Spike{0, 1}});
  EXPECT_THROW(sink.getOutputSpike(), std::out_of_range);
}

TEST_F(ZephinNeuronStateSinkTest, ResetDropsWhatWaits) {
  auto config = withSizes(2, 1);
  config.debug.monitor_neuron_v_mem = NeuronRange(0, 1);
  sink.setConfiguration(config);
  send({event::MembranePotential{0, 1}});
  sink.reset();
  send({event::MembranePotential{0, 2}});
  EXPECT_EQ(sink.getReservoirVMem(), (Series{{2}}));
}

}  // namespace
}  // namespace zephin
