// The translation of zephin configurations into register and memory writes.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

#include "zephin/ConfigurationFixtures.h"
#include "zephin/registers/ConfigToEventTranslator.h"

namespace zephin {
namespace {

using zephin::fixtures::withSizes;

using configuration::OutputNeuron;
using configuration::ReservoirNeuron;
using configuration::Weights;
using configuration::ZephinConfiguration;
using event::InputEvent;
using event::WriteMemoryValue;
using event::WriteRegisterValue;

// These two wrap a write in the event variant, so that expected lists can be written briefly and
// compared whole with the translator's output.
InputEvent reg(std::uint8_t address, std::uint32_t data) { return WriteRegisterValue{address, data}; }
InputEvent mem(std::uint32_t address, std::int32_t data) { return WriteMemoryValue{address, data}; }

// The last value written to a register, if any.
std::optional<std::uint32_t> lastRegister(const std::vector<InputEvent>& events, std::uint8_t address) {
  // The translator writes some registers twice, first for the loading of the memories and then for
  // good, so only the last write says what the chip is left with. A register never written gives
  // an empty optional, which equals no value.
  std::optional<std::uint32_t> value;
  for (const auto& e : events) {
    if (const auto* write = std::get_if<WriteRegisterValue>(&e); write && write->address == address) {
      value = write->data;
    }
  }
  return value;
}

// The memory writes in [first, end), in order.
std::vector<InputEvent> memoryRegion(const std::vector<InputEvent>& events, std::uint32_t first,
                                     std::uint32_t end) {
  // The writes keep the order in which they were sent, not that of their addresses, so comparing a
  // region also fixes the order of writing.
  std::vector<InputEvent> region;
  for (const auto& e : events) {
    if (const auto* write = std::get_if<WriteMemoryValue>(&e);
        write && write->address >= first && write->address < end) {
      region.push_back(e);
    }
  }
  return region;
}

// The order matters as much as the values. Registers 4 to 7 are first filled with ones, the
// memories are written next, and only then do the registers get their final, narrower values:
// register 4 goes from 0xFFFFFFFF to 0x7F. The counts are 9 register writes, 9 memory writes and
// 11 register writes.
TEST(ZephinTranslatorTest, DefaultConfigurationGivesTheTwentyNineEvents) {
  const std::vector<InputEvent> expected{
      reg(1, 0x00010006), reg(4, 0xFFFFFFFF), reg(5, 0xFFFFFFFF), reg(6, 0xFFFFFFFF), reg(7, 0xFFFFFFFF),
      reg(12, 0),         reg(13, 0),         reg(14, 0),         reg(15, 0),         mem(256, 0),
      mem(42296, 0),      mem(35272, 0),      mem(35273, 0),      mem(37280, 0),      mem(37281, 0),
      mem(38288, 0),      mem(38289, 0),      mem(139296, 0),     reg(1, 0x00000001), reg(2, 0),
      reg(3, 0),          reg(4, 0x0000007F), reg(5, 0x00010001), reg(6, 0),          reg(7, 0),
      reg(8, 0x00010000), reg(0x18, 0),       reg(0x16, 0),       reg(0x17, 0)};
  EXPECT_EQ(zephinConfigurationToEvent(ZephinConfiguration()), expected);
}

// One configuration and the value a single register should end with. The configuration is given as
// a function, so it is built inside the test and not while the cases are listed. The name becomes
// part of the test's name and has to be unique.
struct RegisterCase {
  const char* name;
  std::function<ZephinConfiguration()> make;
  std::uint8_t address;
  std::uint32_t value;
};

class ZephinRegisterTest : public testing::TestWithParam<RegisterCase> {};

TEST_P(ZephinRegisterTest, RegisterTakesItsFinalValue) {
  // The left side is an optional, so a register that is never written fails the comparison as
  // well.
  EXPECT_EQ(lastRegister(zephinConfigurationToEvent(GetParam().make()), GetParam().address),
            GetParam().value);
}

// A reservoir of 1000 neurons whose first `connections` weights are 1 and the rest 0. A connection
// is a weight other than zero, so this sets the count that the power bits of registers 6 and 7
// depend on.
ZephinConfiguration withConnections(std::uint64_t connections, bool synapse2 = false) {
  auto config = withSizes(1000, 1, synapse2);
  for (std::uint64_t k = 0; k < connections; ++k) config.reservoir.weights.values[k] = 1;
  return config;
}

// The default configuration with the weights of one layer replaced.
template <class Layer>
std::function<ZephinConfiguration()> withWeights(Layer ZephinConfiguration::*layer, std::uint64_t rows,
                                                 std::uint64_t columns) {
  // Captures by copy, because the returned function is called long after the arguments are gone.
  // The member pointer selects the layer, which lets one helper serve input, reservoir and
  // readout.
  return [=] {
    ZephinConfiguration config;
    (config.*layer).weights = Weights(rows, columns);
    return config;
  };
}

// In each of these just one count is zero, so the register shows whether that count spills into
// its neighbours.
const auto noInputChannels = withWeights(&ZephinConfiguration::input, 0, 1);
const auto noReservoirNeurons = withWeights(&ZephinConfiguration::reservoir, 0, 0);
const auto noReadoutNeurons = withWeights(&ZephinConfiguration::readout, 1, 0);

// The largest network: 16 input channels, 1000 reservoir and 8 readout neurons.
ZephinConfiguration largest() {
  auto config = withSizes(1000, 8);
  // Replaces the input layer that withSizes() made, so that 16 channels feed all 1000 reservoir
  // neurons.
  config.input.weights = Weights(16, 1000);
  return config;
}

// Register 2 holds each count less one: input channels from bit 0, input columns from bit 4,
// reservoir neurons from bit 16, readout neurons from bit 28. The largest network gives 15, 999,
// 999 and 7, which is 0x73E73E7F.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZephinRegisterTest,
    testing::Values(RegisterCase{"RealTimeClearsBit0",
                                 [] {
                                   ZephinConfiguration config;
                                   config.operation_mode = OperationMode::RealTime;
                                   return config;
                                 },
                                 1, 0x00000000},
                    RegisterCase{"AcceleratedTimeSetsBit0",
                                 [] {
                                   ZephinConfiguration config;
                                   config.operation_mode = OperationMode::AcceleratedTime;
                                   return config;
                                 },
                                 1, 0x00000001},
                    RegisterCase{"ModeNumberWithoutANameAboveTwoClearsBit0",
                                 [] {
                                   // Bit 0 is set for modes below 2, so 9 clears it just as
                                   // RealTime does.
                                   ZephinConfiguration config;
                                   config.operation_mode = static_cast<OperationMode>(9);
                                   return config;
                                 },
                                 1, 0x00000000},
                    RegisterCase{"ControlFields",
                                 [] {
                                   // From the low end, 7 is the mode bit, synapse 2 and aliasing;
                                   // then come the shifts 3 and 5. The readout shift of 15 leaves
                                   // only 7 in its field, and the 1 on top is the debug clock.
                                   ZephinConfiguration config;
                                   config.synapse2_enable = true;
                                   config.reservoir.aliasing = true;
                                   config.input.weight_bit_shift = 3;
                                   config.reservoir.weight_bit_shift = 5;
                                   config.readout.weight_bit_shift = 15;
                                   config.debug.clock_enable = true;
                                   return config;
                                 },
                                 1, 0x00017537},
                    RegisterCase{"NetworkSize",
                                 [] {
                                   // 4 channels, 7 columns, 10 reservoir and 3 readout neurons are
                                   // stored as 3, 6, 9 and 2: 0x3 + 0x60 + 0x90000 + 0x20000000.
                                   auto config = withSizes(10, 3);
                                   config.input.weights = Weights(4, 7);
                                   return config;
                                 },
                                 2, 0x20090063},
                    RegisterCase{"EmptyInputWeightsFillTheirFields",
                                 [] {
                                   // A count of 0 less one wraps round, and masking leaves all
                                   // ones in its field: 0xF for the channels and 0x3FF for the
                                   // columns, together 0x3FFF.
                                   ZephinConfiguration config;
                                   config.input.weights = Weights(0, 0);
                                   return config;
                                 },
                                 2, 0x00003FFF},
                    // A count of 0 fills its own field and no other.
                    RegisterCase{"NoInputChannelsFillTheirField", noInputChannels, 2, 0x0000000F},
                    RegisterCase{"NoReservoirNeuronsFillTheirField", noReservoirNeurons, 2, 0x03FF0000},
                    RegisterCase{"NoReadoutNeuronsFillTheirField", noReadoutNeurons, 2, 0x70000000},
                    RegisterCase{"TimeResolution",
                                 [] {
                                   ZephinConfiguration config;
                                   config.time_resolution_wrap = 0xABCD;
                                   return config;
                                 },
                                 3, 0xABCD},
                    RegisterCase{"PowerFeaturesBothOn",
                                 [] {
                                   // Each feature adds two bits to the 0x7F that stays on for
                                   // every network here: 0x30000 for synapse 2 and 0x300000 for
                                   // aliasing.
                                   ZephinConfiguration config;
                                   config.synapse2_enable = true;
                                   config.reservoir.aliasing = true;
                                   return config;
                                 },
                                 4, 0x0033007F},
                    RegisterCase{"SixteenBySixteenHundredInputs",
                                 [] {
                                   // Registers 5 and 6 get one bit for each 2000 weights begun. 16
                                   // times 1000 is 16000 inputs, hence eight bits, 0xFF; the 1000
                                   // readout weights need one. Among the connection cases below,
                                   // 2000 still fit one block and 2001 open a second, 30000 fill
                                   // fifteen and 30001 reach the sixteenth.
                                   auto config = withSizes(1000, 1);
                                   config.input.weights = Weights(16, 1000);
                                   return config;
                                 },
                                 5, 0x000100FF},
                    RegisterCase{"LargestNetworkSize", largest, 2, 0x73E73E7F},
                    RegisterCase{"LargestInputAndReadoutMemories", largest, 5, 0x000F00FF},
                    RegisterCase{"Connections2000", [] { return withConnections(2000); }, 6, 0x00010001},
                    RegisterCase{"Connections30000", [] { return withConnections(30000); }, 6, 0x7FFF7FFF},
                    RegisterCase{"Connections30001", [] { return withConnections(30001); }, 6, 0xFFFFFFFF},
                    RegisterCase{"Synapse2PowerBlocksOf30001Connections",
                                 [] { return withConnections(30001, true); }, 7, 0xFFFF0001},
                    RegisterCase{"Connections2001", [] { return withConnections(2001); }, 6, 0x00030003},
                    RegisterCase{"Synapse2PowerBlocks",
                                 [] {
                                   // The two blocks of 2001 connections show up in the upper half
                                   // of register 7 only when synapse 2 is on; with it off, the
                                   // whole register is 0.
                                   auto config = withConnections(2001);
                                   config.synapse2_enable = true;
                                   return config;
                                 },
                                 7, 0x00030001},
                    RegisterCase{"Synapse2OffLeavesRegister7Clear", [] { return withConnections(2001); }, 7,
                                 0},
                    RegisterCase{"DebugControl",
                                 [] {
                                   ZephinConfiguration config;
                                   config.debug.clock_enable = true;
                                   config.debug.ram_power_enable = true;
                                   config.debug.input_write_select = 3;
                                   config.debug.input_read_select = 1;
                                   config.debug.input_select_enable = true;
                                   return config;
                                 },
                                 0x18, 0x80030003},
                    RegisterCase{"Monitors01",
                                 [] {
                                   // Two monitors share a register, the first in the low half.
                                   // Each keeps 12 bits, so 0x1ABC is cut to 0xABC and does not
                                   // run into other bits.
                                   ZephinConfiguration config;
                                   config.debug.monitors = {0x1ABC, 0x0FFF, 1, 2};
                                   return config;
                                 },
                                 0x16, 0x0FFF0ABC},
                    RegisterCase{"Monitors23",
                                 [] {
                                   // The third and fourth monitors go to register 0x17 in the same
                                   // layout.
                                   ZephinConfiguration config;
                                   config.debug.monitors = {0, 0, 0x123, 0x456};
                                   return config;
                                 },
                                 0x17, 0x04560123}),
    [](const auto& info) { return info.param.name; });

TEST(ZephinTranslatorTest, NegativeWeightsAndThresholdsAreSignExtended) {
  auto config = withSizes(2, 1);
  // This is the only connection, so it takes the first slot of the weight memory whatever its row
  // and column. It is written as -1, the full signed value, and not as the byte 0xFF.
  config.reservoir.weights.at({0, 1}) = -1;
  config.reservoir.neurons[1].threshold = -300;
  // The threshold, by contrast, has a fixed place: 38288 plus the neuron's index, here 1.
  const auto events = zephinConfigurationToEvent(config);
  EXPECT_EQ(memoryRegion(events, 75296, 75297), (std::vector<InputEvent>{mem(75296, -1)}));
  EXPECT_EQ(memoryRegion(events, 38289, 38290), (std::vector<InputEvent>{mem(38289, -300)}));
}

TEST(ZephinTranslatorTest, SparseReservoirListsCountsThenTargetsThenWeights) {
  auto config = withSizes(3, 1);
  config.synapse2_enable = true;
  // Three rows of three, one for each source neuron. Row 0 has two connections, to 1 and 2; row 1
  // has none; row 2 has one, to 0. The counts are therefore 2, 0, 1 and the targets 1, 2, 0.
  config.reservoir.weights.values = {0, 5, 6, 0, 0, 0, 7, 0, 0};
  // The first weights alone decide what is a connection. The nines stand where there is none and
  // must not appear, while the 0 at row 0, column 2 belongs to one and is written, or the later
  // weights would move out of step with their targets.
  config.reservoir.syn2_weights.values = {9, 1, 0, 9, 9, 9, 2, 9, 9};
  const auto events = zephinConfigurationToEvent(config);
  EXPECT_EQ(memoryRegion(events, 42296, 139296),
            (std::vector<InputEvent>{mem(42296, 2), mem(42297, 0), mem(42298, 1), mem(43296, 1),
                                     mem(43297, 2), mem(43298, 0), mem(75296, 5), mem(75297, 6),
                                     mem(75298, 7), mem(107296, 1), mem(107297, 0), mem(107298, 2)}));
}

TEST(ZephinTranslatorTest, NeuronParametersPutReadoutNeuronsAfterTheReservoir) {
  auto config = withSizes(2, 1);
  config.synapse2_enable = true;
  // Each field has its own memory: the threshold 10 goes to 38288, then 1 to 37280, 2 to 35272 and
  // 3 to 36280, plus the neuron's index.
  config.reservoir.neurons[0] = {10, 1, 2, 3, std::nullopt};
  config.reservoir.neurons[1] = {11, 4, 5, 6, std::nullopt};
  // The readout neuron comes at index 2, right after the two reservoir neurons: 35274, 37282 and
  // 38290. It has no fourth parameter, so 36280 receives only two words.
  config.readout.neurons[0] = {-12, 7, 8};
  const auto events = zephinConfigurationToEvent(config);
  EXPECT_EQ(memoryRegion(events, 35272, 39296),
            (std::vector<InputEvent>{mem(35272, 2), mem(35273, 5), mem(35274, 8), mem(36280, 3),
                                     mem(36281, 6), mem(37280, 1), mem(37281, 4), mem(37282, 7),
                                     mem(38288, 10), mem(38289, 11), mem(38290, -12)}));
}

TEST(ZephinTranslatorTest, AliasFlagsMarkSourcesAndTargets) {
  auto config = withSizes(8, 1);
  config.reservoir.aliasing = true;
  // The targets form a chain from 3 to 7 to 2, which makes neuron 7 both a source and a target.
  config.reservoir.neurons[3].alias_target = 7;
  config.reservoir.neurons[7].alias_target = 2;
  const auto events = zephinConfigurationToEvent(config);
  std::vector<InputEvent> expected;
  // Bit 1 marks a neuron that has an alias target and bit 0 one that is a target: 2 for neuron 3,
  // 1 for neuron 2 and 3 for neuron 7. A neuron without a target gets 0 in the target memory too,
  // so the flag is needed to tell this from target 0.
  const std::int32_t flags[8] = {0, 0, 1, 2, 0, 0, 0, 3};
  const std::int32_t targets[8] = {0, 0, 0, 7, 0, 0, 0, 2};
  for (std::uint32_t i = 0; i < 8; ++i) expected.push_back(mem(39296 + i, flags[i]));
  for (std::uint32_t i = 0; i < 8; ++i) expected.push_back(mem(40296 + i, targets[i]));
  EXPECT_EQ(memoryRegion(events, 39296, 41296), expected);
}

TEST(ZephinTranslatorTest, AliasTargetsWithoutAliasingWriteNothing) {
  auto config = withSizes(8, 1);
  config.reservoir.neurons[3].alias_target = 7;
  const auto events = zephinConfigurationToEvent(config);
  EXPECT_TRUE(memoryRegion(events, 39296, 41296).empty());
  // With aliasing off, its bit in the control register and its two power bits stay clear as well,
  // even though a neuron names a target.
  EXPECT_EQ(lastRegister(events, 1).value() & 0x4, 0u);
  EXPECT_EQ(lastRegister(events, 4).value() & 0x300000, 0u);
}

TEST(ZephinTranslatorTest, ClearingTheNetworkStateZeroesVmemIsynSpikesAndIsyn2) {
  auto config = withSizes(3, 2);
  config.clear_network_state = true;
  config.synapse2_enable = true;
  const auto events = zephinConfigurationToEvent(config);
  std::vector<InputEvent> expected;
  // Membrane potentials and synaptic currents exist for all five neurons, reservoir and readout
  // together; the spikes and second currents further down exist for the three reservoir neurons
  // only.
  for (std::uint32_t n = 0; n < 5; ++n) expected.push_back(mem(34264 + n, 0));
  for (std::uint32_t n = 0; n < 5; ++n) expected.push_back(mem(32256 + n, 0));
  for (std::uint32_t i = 0; i < 3; ++i) expected.push_back(mem(41296 + i, 0));
  for (std::uint32_t i = 0; i < 3; ++i) expected.push_back(mem(33264 + i, 0));
  // The first nine events are register writes. The zeroes follow as 5 + 5 + 3 + 3 = 16 events, so
  // they fill positions 9 to 24, ahead of any weights.
  EXPECT_EQ(std::vector<InputEvent>(events.begin() + 9, events.begin() + 25), expected);
}

TEST(ZephinTranslatorTest, Synapse2OffWritesNoSecondWeights) {
  auto config = withSizes(3, 1);
  // Clearing is on and there is one connection, so each of the regions below would have something
  // to hold if synapse 2 were enabled.
  config.clear_network_state = true;
  config.reservoir.weights.values = {0, 5, 0, 0, 0, 0, 0, 0, 0};
  const auto events = zephinConfigurationToEvent(config);
  EXPECT_TRUE(memoryRegion(events, 16256, 32256).empty());
  EXPECT_TRUE(memoryRegion(events, 33264, 34264).empty());
  EXPECT_TRUE(memoryRegion(events, 36280, 37280).empty());
  EXPECT_TRUE(memoryRegion(events, 107296, 139296).empty());
  EXPECT_EQ(lastRegister(events, 1).value() & 0x2, 0u);
}

TEST(ZephinTranslatorTest, ShortNeuronListIsRefusedNotReadPast) {
  auto config = withSizes(3, 1);
  // The weights still describe three reservoir neurons while the list holds one. The translator
  // has to throw instead of reading beyond the list.
  config.reservoir.neurons.resize(1);
  EXPECT_THROW(zephinConfigurationToEvent(config), std::out_of_range);
  config = withSizes(3, 2);
  config.reservoir.aliasing = true;
  // The list has its full length this time, but target 5 lies outside the three reservoir neurons,
  // so marking it as a target is refused.
  config.reservoir.neurons[0].alias_target = 5;
  EXPECT_THROW(zephinConfigurationToEvent(config), std::out_of_range);
}

TEST(ZephinTranslatorTest, WeightsOutsideTheirValuesAreRefused) {
  auto config = withSizes(3, 1);
  // The layer still claims three by three weights, with only four of the nine values present.
  config.reservoir.weights.values.resize(4);
  EXPECT_THROW(zephinConfigurationToEvent(config), std::out_of_range);
}

}  // namespace
}  // namespace zephin
