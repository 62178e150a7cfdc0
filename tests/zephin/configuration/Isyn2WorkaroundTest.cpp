// The filler neurons of the second synaptic current, and the read-out ranges
// of the monitors.

#include <gtest/gtest.h>

#include <vector>

#include "zephin/ConfigurationFixtures.h"
#include "zephin/MemoryReadout.h"
#include "zephin/configuration/Isyn2Workaround.h"

namespace zephin::configuration {
namespace {

using zephin::fixtures::withSizes;

using Extents = util::tensor::Extents<2>;

// The range (4, 2) lies on the two readout neurons behind four reservoir neurons. With the second
// synapse on it would move to (5, 2), so leaving it alone shows that the switch is tested before
// anything is changed.
TEST(ZephinIsyn2WorkaroundTest, Synapse2OffChangesNothing) {
  auto config = withSizes(4, 2, false);
  config.debug.monitor_neuron_v_mem = NeuronRange(4, 2);
  const auto before = config;
  EXPECT_EQ(detail::applyIsyn2Workaround(config), 0);
  EXPECT_EQ(config, before);
  EXPECT_EQ(config.debug.monitor_neuron_v_mem, before.debug.monitor_neuron_v_mem);
}

// Each pair holds the reservoir size before the call and the number of fillers expected.
class ZephinFillerCountTest : public testing::TestWithParam<std::pair<std::uint64_t, int>> {};

// An even size gets one filler and an odd size two, so 4 becomes 5 and 5 becomes 7. The weights
// and the neuron list must grow by the same amount, or the two counts would no longer match.
TEST_P(ZephinFillerCountTest, ReservoirBecomesOdd) {
  const auto [reservoir, fillers] = GetParam();
  auto config = withSizes(reservoir, 1, true);
  EXPECT_EQ(detail::applyIsyn2Workaround(config), fillers);
  EXPECT_EQ(getReservoirNeuronCount(config.reservoir), reservoir + fillers);
  EXPECT_EQ(config.reservoir.neurons.size(), reservoir + fillers);
}

// 998 is the largest reservoir that validation accepts with the second synapse, and it grows to
// 999.
INSTANTIATE_TEST_SUITE_P(Counts, ZephinFillerCountTest,
                         testing::Values(std::pair<std::uint64_t, int>{4, 1},
                                         std::pair<std::uint64_t, int>{5, 2},
                                         std::pair<std::uint64_t, int>{1, 2},
                                         std::pair<std::uint64_t, int>{998, 1}));

// A new column changes the stride, so old values must be moved, not just followed by zeros. The
// weight 5 at row 1, column 0 goes from index 4 to index 5.
TEST(ZephinIsyn2WorkaroundTest, WeightsGrowWithZeroRowsAndColumns) {
  auto config = withSizes(4, 2, true);
  // Distinct values from 1 to 16 make a weight that lands in the wrong cell show up.
  for (std::size_t k = 0; k < 16; ++k) config.reservoir.weights.values[k] = static_cast<std::int8_t>(k + 1);
  config.readout.weights.values = {1, 2, 3, 4, 5, 6, 7, 8};
  detail::applyIsyn2Workaround(config);
  EXPECT_EQ(config.reservoir.weights.dimensions, (Extents{5, 5}));
  EXPECT_EQ(config.reservoir.weights.offsets, (Extents{5, 1}));
  EXPECT_EQ(config.reservoir.weights.values,
            (std::vector<std::int8_t>{1,  2, 3,  4,  0,  5,  6, 7, 8, 0, 9, 10, 11,
                                      12, 0, 13, 14, 15, 16, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(config.reservoir.syn2_weights.dimensions, (Extents{5, 5}));
  EXPECT_EQ(config.readout.weights.dimensions, (Extents{5, 2}));
  // Readout weights have a row per reservoir neuron and a column per output. A filler adds only a
  // row, so here the zeros do go at the end.
  EXPECT_EQ(config.readout.weights.values, (std::vector<std::int8_t>{1, 2, 3, 4, 5, 6, 7, 8, 0, 0}));
  ASSERT_EQ(config.reservoir.neurons.size(), 5u);
  EXPECT_EQ(config.reservoir.neurons.back(), ReservoirNeuron{});
}

struct MonitorShift {
  NeuronRange before;
  NeuronRange after;
};

class ZephinMonitorShiftTest : public testing::TestWithParam<MonitorShift> {};

// Monitor ids count the reservoir first and the readout after it, so one filler at id 4 pushes the
// readout from ids 4 and 5 to 5 and 6. A range that starts in the readout moves its start, {4, 2}
// to {5, 2}. One that spans both layers gets longer, {0, 6} to {0, 7}, and one that ends at neuron
// 3 stays as it is.
TEST_P(ZephinMonitorShiftTest, MonitorsReachingTheReadoutMovePastTheFillers) {
  auto config = withSizes(4, 2, true);
  config.debug.monitor_neuron_v_mem = GetParam().before;
  config.debug.monitor_neuron_i_syn = GetParam().before;
  config.debug.monitor_neuron_spike = NeuronRange(0, 4);
  detail::applyIsyn2Workaround(config);
  EXPECT_EQ(config.debug.monitor_neuron_v_mem, GetParam().after);
  EXPECT_EQ(config.debug.monitor_neuron_i_syn, GetParam().after);
  EXPECT_EQ(config.debug.monitor_neuron_spike, NeuronRange(0, 4));
}

INSTANTIATE_TEST_SUITE_P(Ranges, ZephinMonitorShiftTest,
                         testing::Values(MonitorShift{{0, 6}, {0, 7}}, MonitorShift{{4, 2}, {5, 2}},
                                         MonitorShift{{1, 3}, {1, 3}}));

// The fillers are applied first, because the read-out must follow the shifted ids: the potential
// range grows from 6 to 7 entries. The spike range starts at neuron 2 and is cut at the five
// reservoir neurons, leaving 3 entries at 41296 + 2.
TEST(ZephinMemoryReadoutTest, RangesOfTheAdjustedCopy) {
  auto config = withSizes(4, 2, true);
  config.debug.monitor_neuron_v_mem = NeuronRange(0, 6);
  config.debug.monitor_neuron_spike = NeuronRange(2, 4);
  detail::applyIsyn2Workaround(config);
  EXPECT_EQ(zephinConfigToMemoryReadout(config), (std::vector<MemoryRange>{{34264, 7}, {41298, 3}}));
}

// Ten reservoir and three readout neurons give ids 0 to 12, so (12, 5) keeps one entry. Spikes
// cover the reservoir only, so (9, 4) keeps just neuron 9. The result is in ascending address
// order, not in the order the monitors were set.
TEST(ZephinMemoryReadoutTest, RangesAreClippedToTheirMemories) {
  auto config = withSizes(10, 3, false);
  config.debug.monitor_neuron_i_syn = NeuronRange(12, 5);
  config.debug.monitor_neuron_spike = NeuronRange(9, 4);
  config.debug.monitor_neuron_i_syn2 = NeuronRange(1, 2);
  EXPECT_EQ(zephinConfigToMemoryReadout(config),
            (std::vector<MemoryRange>{{32268, 1}, {33265, 2}, {41305, 1}}));
}

// An unset monitor adds no entry, not one of length zero. The spike range at neuron 0 shows the
// start of the spike memory, on which the other spike addresses here build.
TEST(ZephinMemoryReadoutTest, NoMonitorsNoRanges) {
  EXPECT_TRUE(zephinConfigToMemoryReadout(ZephinConfiguration()).empty());
  ZephinConfiguration config;
  config.debug.monitor_neuron_spike = NeuronRange(0, 1);
  EXPECT_EQ(zephinConfigToMemoryReadout(config), (std::vector<MemoryRange>{{41296, 1}}));
}

}  // namespace
}  // namespace zephin::configuration
