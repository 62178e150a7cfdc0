// Validation of zephin configurations: every violation is one report line,
// every check runs, and nothing throws.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "zephin/ConfigurationFixtures.h"
#include "zephin/configuration/ZephinConfiguration.h"

namespace zephin::configuration {
namespace {

using zephin::fixtures::withSizes;

// The configuration is built by a function, so the work happens inside the running test and not
// while the cases are being registered. An empty report means that the configuration is expected
// to be valid.
struct ValidationCase {
  const char* name;
  std::function<ZephinConfiguration()> make;
  std::string report;
};

class ZephinValidationTest : public testing::TestWithParam<ValidationCase> {};

// The whole text is compared, so the wording, the order of the lines and the closing newline of
// each are part of the contract. The flag must be true exactly when the report is empty.
TEST_P(ZephinValidationTest, ReportsExactlyTheViolations) {
  const auto [valid, report] = validateConfiguration(GetParam().make());
  EXPECT_EQ(report, GetParam().report);
  EXPECT_EQ(valid, GetParam().report.empty());
}

// Most cases break one rule by the smallest step past its limit, and the exact report also proves
// that no other check fires. A change to the order of checks in the validator shows up in the
// cases with several lines.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZephinValidationTest,
    testing::Values(
        ValidationCase{"Default", [] { return ZephinConfiguration(); }, ""},
        ValidationCase{"SeventeenInputs",
                       [] {
                         ZephinConfiguration config;
                         // Rows are input neurons and columns are reservoir neurons. Keeping one
                         // column leaves the shape in step with the reservoir, so only the count
                         // is reported.
                         config.input.weights = Weights(17, 1);
                         return config;
                       },
                       "Active input neurons must be in [1,16]. Actual: 17\n"},
        ValidationCase{"NoReservoirNeurons",
                       [] {
                         ZephinConfiguration config;
                         // An empty reservoir has knock-on effects. Its size is the upper bound
                         // for the expansion neurons, which gives the unsatisfiable range [1,0],
                         // and it sets the rows required of the output weights.
                         config.reservoir.weights = Weights(0, 0);
                         return config;
                       },
                       "Active input expansion neurons must be in [1,0]. Actual: 1\n"
                       "Active reservoir neurons must be in [1,1000]. Actual: 0\n"
                       "Output weights must have dimensions [0][1]\n"},
        ValidationCase{"NeuronListLongerThanTheWeights",
                       [] {
                         auto config = withSizes(2, 1);
                         // Only the lists are resized. The weights decide how many neurons there
                         // are, so they supply the expected 2 and 1, and the lists are what gets
                         // reported.
                         config.reservoir.neurons.resize(3);
                         config.readout.neurons.resize(2);
                         return config;
                       },
                       "Reservoir neurons configured must be 2. Actual: 3\n"
                       "Output neurons configured must be 1. Actual: 2\n"},
        ValidationCase{"FanoutOf64",
                       [] {
                         auto config = withSizes(64, 1);
                         // Fan-out is the number of nonzero weights in a neuron's row. Filling all
                         // 64 columns of row 0 exceeds the limit of 63 by one, while the other
                         // rows stay within it.
                         for (std::uint64_t j = 0; j < 64; ++j) config.reservoir.weights.at({0, j}) = 1;
                         return config;
                       },
                       "Reservoir neuron 0 fanout must be in [0,63]. Actual: 64\n"},
        ValidationCase{"UnpairedThresholds",
                       [] {
                         auto config = withSizes(1, 3);
                         // The thresholds are 5, 6 and 6. Neuron 1 must match neuron 0 and is
                         // reported; neuron 2 also differs from neuron 0 but adds no line, so the
                         // rule does not tie every output to the first one.
                         config.readout.neurons[0].threshold = 5;
                         config.readout.neurons[1].threshold = 6;
                         config.readout.neurons[2].threshold = 6;
                         return config;
                       },
                       "Output neuron 1 threshold must be equal to output neuron 0\n"},
        ValidationCase{"DecaysAndShifts",
                       [] {
                         auto config = withSizes(1, 1);
                         config.input.weight_bit_shift = 8;
                         config.reservoir.neurons[0].v_mem_decay = 16;
                         // This decay is out of range too, yet it is missing from the report
                         // because the second synapse is off. The other three values, each one
                         // above its limit, are all listed, so a violation in one layer does not
                         // stop the checks of the next.
                         config.reservoir.neurons[0].i_syn2_decay = 16;
                         config.readout.neurons[0].i_syn_decay = 16;
                         return config;
                       },
                       "Input weight bit shift must be in [0,7]. Actual: 8\n"
                       "Reservoir neuron 0 membrane potential decay must be in [0,15]. Actual: 16\n"
                       "Output neuron 0 synapse current decay must be in [0,15]. Actual: 16\n"},
        ValidationCase{"Synapse2ChecksItsDecayAndShapes",
                       [] {
                         auto config = withSizes(2, 1);
                         // Turning the second synapse on brings its matrices and decays into the
                         // checks. With one input and two reservoir neurons the shapes must be
                         // [1][2] and [2][2], the same as for the first synapse.
                         config.synapse2_enable = true;
                         config.reservoir.neurons[1].i_syn2_decay = 16;
                         config.input.syn2_weights = Weights(1, 1);
                         config.reservoir.syn2_weights = Weights(1, 2);
                         return config;
                       },
                       "Input layer weights 2 must have dimensions [1][2]\n"
                       "Reservoir weights 2 must have dimensions [2][2]\n"
                       "Reservoir neuron 1 synapse current 2 decay must be in [0,15]. Actual: 16\n"},
        ValidationCase{"AliasingRules",
                       [] {
                         auto config = withSizes(4, 1);
                         // Alias targets are only checked with this flag on. Of four neurons, 0
                         // points outside the range, 3 points at itself, and 1 and 2 share target
                         // 0. The shared target gives one line that names the target, not one for
                         // each neuron pointing at it.
                         config.reservoir.aliasing = true;
                         config.reservoir.neurons[3].alias_target = 3;
                         config.reservoir.neurons[1].alias_target = 0;
                         config.reservoir.neurons[2].alias_target = 0;
                         config.reservoir.neurons[0].alias_target = 9;
                         return config;
                       },
                       "Reservoir neuron 0 alias target must be in [0,3]. Actual: 9\n"
                       "Reservoir neuron 3 alias target must not be itself.\n"
                       "Reservoir neuron 0 must be a unique alias target.\n"},
        ValidationCase{"SingleAliasTargetsPass",
                       [] {
                         auto config = withSizes(4, 1);
                         config.reservoir.aliasing = true;
                         // Neurons 1 and 2 form a chain, 1 to 2 to 3. Being a target and having
                         // one at the same time is accepted as long as no target is used twice.
                         config.reservoir.neurons[1].alias_target = 2;
                         config.reservoir.neurons[2].alias_target = 3;
                         // With four neurons the last valid id is 3, so 4 is the first value out
                         // of range and the only one reported.
                         config.reservoir.neurons[0].alias_target = 4;
                         return config;
                       },
                       "Reservoir neuron 0 alias target must be in [0,3]. Actual: 4\n"},
        ValidationCase{"ConnectionBudget",
                       [] {
                         auto config = withSizes(1000, 1);
                         // 1000 rows of 32 connections make exactly 32000, the most that is
                         // allowed.
                         for (std::uint64_t row = 0; row < 1000; ++row) {
                           for (std::uint64_t column = 0; column < 32; ++column) {
                             config.reservoir.weights.at({row, column}) = 1;
                           }
                         }
                         // Column 999 lies outside the 32 already filled, so this adds a
                         // connection instead of overwriting one, for 32001. Row 0 now has 33,
                         // well below the fan-out limit, which keeps the report to a single line.
                         config.reservoir.weights.at({0, 999}) = 1;
                         return config;
                       },
                       "Reservoir connections count must be in [0,32000]. Actual: 32001\n"},
        ValidationCase{"AliasTargetsIgnoredWithoutAliasing",
                       [] {
                         auto config = withSizes(4, 1);
                         // A self-reference and an out-of-range target, both reported in the
                         // aliasing case above, pass here because aliasing is left off.
                         config.reservoir.neurons[3].alias_target = 3;
                         config.reservoir.neurons[0].alias_target = 9;
                         return config;
                       },
                       ""},
        ValidationCase{"MonitorRangesAtTheLimits",
                       [] {
                         auto config = withSizes(1000, 8);
                         // With 1000 reservoir and 8 readout neurons the last id is 1007, which is
                         // accepted for the membrane potential.
                         config.debug.monitor_neuron_v_mem = NeuronRange(1007, 1);
                         // The second synaptic current exists for reservoir neurons only, so its
                         // ids end at 999 and 1000 is already too high.
                         config.debug.monitor_neuron_i_syn2 = NeuronRange(1000, 1);
                         // A range must cover at least one neuron. To monitor nothing, leave the
                         // optional empty instead of setting a length of zero.
                         config.debug.monitor_neuron_spike = NeuronRange(0, 0);
                         return config;
                       },
                       "Readout neuron Isyn2 neuron id must be in [0,999]. Actual: 1000\n"
                       "Readout neuron spike length must be in [1,1000]. Actual: 0\n"},
        ValidationCase{"MonitorsAndSelects",
                       [] {
                         ZephinConfiguration config;
                         // 4096 is one past the limit and 4095 is the largest value that passes.
                         // The report numbers the monitors from zero, so the second entry is
                         // monitor 1.
                         config.debug.monitors = {0, 4096, 4095, 0};
                         config.debug.input_write_select = 2;
                         // The write select is only checked while this flag is set; the next case
                         // leaves it off, and the same value 2 passes.
                         config.debug.input_select_enable = true;
                         return config;
                       },
                       "Monitor 1 must be in [0,4095]. Actual: 4096\n"
                       "Input write select must be in {0, 1}. Actual: 2\n"},
        ValidationCase{"SelectsIgnoredWhileDisabled",
                       [] {
                         ZephinConfiguration config;
                         config.debug.input_write_select = 2;
                         return config;
                       },
                       ""},
        // Fewer columns than rows: the fan-out count must not read past the
        // stored weights, and the report must reach the caller.
        ValidationCase{"FewerColumnsThanRows",
                       [] {
                         auto config = withSizes(3, 1);
                         // The neuron count is taken from the rows and stays 3, so the neuron list
                         // and the output weights still fit. Only the missing third column is
                         // reported.
                         config.reservoir.weights = Weights(3, 2);
                         return config;
                       },
                       "Reservoir weights must have dimensions [3][3]\n"},
        ValidationCase{"WeightOffsetsThatDisagree",
                       [] {
                         auto config = withSizes(2, 1);
                         // A 2 by 2 matrix has strides {2, 1}. With a row stride of 5, row 1 would
                         // start at index 5, beyond the four stored values. The tensor's own
                         // message is put into the report behind the name of the matrix instead of
                         // reaching the caller as an exception.
                         config.reservoir.weights.offsets = {5, 1};
                         return config;
                       },
                       "Reservoir weights: Tensor array is inconsistent: offsets [5][1] are not the strides "
                       "[2][1] of dimensions [2][2].\n"}),
    [](const auto& info) { return info.param.name; });

// The limit leaves room for the fillers. 998 neurons grow to 999, but 999 is odd and would get
// two, making 1001, more than the 1000 a reservoir may have.
TEST(ZephinValidationTest, Synapse2AllowsAtMost998ReservoirNeurons) {
  auto config = withSizes(999, 1);
  // The same sizes must pass with the second synapse off, so that the failure below can only come
  // from switching it on.
  EXPECT_TRUE(std::get<0>(validateConfiguration(config)));
  config.synapse2_enable = true;
  const auto [valid, report] = validateConfiguration(config);
  EXPECT_FALSE(valid);
  EXPECT_EQ(report, "With Isyn2, active reservoir neurons must be in [1,998]. Actual: 999\n");
}

}  // namespace
}  // namespace zephin::configuration
