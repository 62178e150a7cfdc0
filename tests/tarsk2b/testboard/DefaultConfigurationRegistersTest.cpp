// A configuration applied to an opened board lands in the simulated chip's
// register file and CNN memories where the chip's register and memory layout
// puts it.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>

#include "sim/tarsk2b/SimTarsk2bTestboard.h"
#include "tarsk2b/testboard/SimTestboardTest.h"
#include "tarsk2b/testboard/Tarsk2bTestboard.h"

namespace {

using sim::tarsk2b::SimTarsk2bChip;
using sim::tarsk2b::SimTarsk2bTestboard;
using tarsk2b::configuration::TarskConfiguration;
using tarsk2bTestboard::Tarsk2bTestboard;

// The register file after the default configuration: (layer, type, index)
// and the register's byte, block by block in the order they are written.
// clang-format off
const std::map<SimTarsk2bChip::RegisterKey, std::uint8_t> DefaultRegisters{
    {{0, 2, 0}, 0x00}, {{0, 2, 1}, 0x00}, {{0, 2, 2}, 0x00}, {{0, 2, 3}, 0x00}, {{0, 2, 4}, 0x00},
    {{0, 2, 5}, 0x00}, {{0, 2, 6}, 0x40}, {{0, 2, 7}, 0x50}, {{0, 2, 8}, 0x40},
    {{0, 3, 0}, 0x00}, {{0, 3, 1}, 0x00}, {{0, 3, 2}, 0x00}, {{0, 3, 3}, 0x80}, {{0, 3, 4}, 0x41},
    {{0, 3, 5}, 0x04},
    {{0, 0, 0}, 0x00}, {{0, 0, 1}, 0x00}, {{0, 0, 2}, 0x00}, {{0, 0, 3}, 0x00}, {{0, 0, 4}, 0x00},
    {{0, 0, 5}, 0x00}, {{0, 0, 6}, 0x00}, {{0, 0, 7}, 0x00}, {{0, 0, 8}, 0x00}, {{0, 0, 9}, 0x00},
    {{0, 0, 10}, 0x00}, {{0, 0, 11}, 0x00}, {{0, 0, 12}, 0x41}, {{0, 0, 13}, 0x40},
    {{1, 2, 0}, 0x00}, {{1, 2, 1}, 0x00}, {{1, 2, 2}, 0x00}, {{1, 2, 3}, 0x00}, {{1, 2, 4}, 0x00},
    {{1, 2, 5}, 0x00}, {{1, 2, 6}, 0x40}, {{1, 2, 7}, 0x50}, {{1, 2, 8}, 0x40},
    {{1, 3, 0}, 0x00}, {{1, 3, 1}, 0x00}, {{1, 3, 2}, 0x00}, {{1, 3, 3}, 0x80}, {{1, 3, 4}, 0x41},
    {{1, 3, 5}, 0x04},
    {{1, 0, 0}, 0x00}, {{1, 0, 1}, 0x00}, {{1, 0, 2}, 0x00}, {{1, 0, 3}, 0x00}, {{1, 0, 4}, 0x10},
    {{1, 0, 5}, 0x00}, {{1, 0, 6}, 0x00}, {{1, 0, 7}, 0x00}, {{1, 0, 8}, 0x00}, {{1, 0, 9}, 0x00},
    {{1, 0, 10}, 0x00}, {{1, 0, 11}, 0x00}, {{1, 0, 12}, 0x41}, {{1, 0, 13}, 0x40},
    {{2, 2, 0}, 0x00}, {{2, 2, 1}, 0x00}, {{2, 2, 2}, 0x00}, {{2, 2, 3}, 0x00}, {{2, 2, 4}, 0x00},
    {{2, 2, 5}, 0x00}, {{2, 2, 6}, 0x40}, {{2, 2, 7}, 0x50}, {{2, 2, 8}, 0x40},
    {{2, 3, 0}, 0x00}, {{2, 3, 1}, 0x00}, {{2, 3, 2}, 0x00}, {{2, 3, 3}, 0x80}, {{2, 3, 4}, 0x41},
    {{2, 3, 5}, 0x04},
    {{2, 0, 0}, 0x00}, {{2, 0, 1}, 0x00}, {{2, 0, 2}, 0x00}, {{2, 0, 3}, 0x00}, {{2, 0, 4}, 0x20},
    {{2, 0, 5}, 0x00}, {{2, 0, 6}, 0x00}, {{2, 0, 7}, 0x00}, {{2, 0, 8}, 0x00}, {{2, 0, 9}, 0x00},
    {{2, 0, 10}, 0x00}, {{2, 0, 11}, 0x00}, {{2, 0, 12}, 0x41}, {{2, 0, 13}, 0x40},
    {{3, 2, 0}, 0x00}, {{3, 2, 1}, 0x00}, {{3, 2, 2}, 0x00}, {{3, 2, 3}, 0x00}, {{3, 2, 4}, 0x00},
    {{3, 2, 5}, 0x00}, {{3, 2, 6}, 0x40}, {{3, 2, 7}, 0x50}, {{3, 2, 8}, 0x40},
    {{3, 3, 0}, 0x00}, {{3, 3, 1}, 0x00}, {{3, 3, 2}, 0x00}, {{3, 3, 3}, 0x80}, {{3, 3, 4}, 0x41},
    {{3, 3, 5}, 0x04},
    {{3, 0, 0}, 0x00}, {{3, 0, 1}, 0x00}, {{3, 0, 2}, 0x00}, {{3, 0, 3}, 0x00}, {{3, 0, 4}, 0x30},
    {{3, 0, 5}, 0x00}, {{3, 0, 6}, 0x00}, {{3, 0, 7}, 0x00}, {{3, 0, 8}, 0x00}, {{3, 0, 9}, 0x00},
    {{3, 0, 10}, 0x00}, {{3, 0, 11}, 0x00}, {{3, 0, 12}, 0x41}, {{3, 0, 13}, 0x40},
    {{4, 2, 0}, 0x00}, {{4, 2, 1}, 0x00}, {{4, 2, 2}, 0x00}, {{4, 2, 3}, 0x00}, {{4, 2, 4}, 0x00},
    {{4, 2, 5}, 0x00}, {{4, 2, 6}, 0x40}, {{4, 2, 7}, 0x50}, {{4, 2, 8}, 0x40},
    {{4, 3, 0}, 0x00}, {{4, 3, 1}, 0x00}, {{4, 3, 2}, 0x00}, {{4, 3, 3}, 0x80}, {{4, 3, 4}, 0x41},
    {{4, 3, 5}, 0x04},
    {{4, 0, 0}, 0x00}, {{4, 0, 1}, 0x00}, {{4, 0, 2}, 0x00}, {{4, 0, 3}, 0x00}, {{4, 0, 4}, 0x40},
    {{4, 0, 5}, 0x00}, {{4, 0, 6}, 0x00}, {{4, 0, 7}, 0x00}, {{4, 0, 8}, 0x00}, {{4, 0, 9}, 0x00},
    {{4, 0, 10}, 0x00}, {{4, 0, 11}, 0x00}, {{4, 0, 12}, 0x41}, {{4, 0, 13}, 0x40},
    {{5, 2, 0}, 0x00}, {{5, 2, 1}, 0x00}, {{5, 2, 2}, 0x00}, {{5, 2, 3}, 0x00}, {{5, 2, 4}, 0x00},
    {{5, 2, 5}, 0x00}, {{5, 2, 6}, 0x40}, {{5, 2, 7}, 0x50}, {{5, 2, 8}, 0x40},
    {{5, 3, 0}, 0x00}, {{5, 3, 1}, 0x00}, {{5, 3, 2}, 0x00}, {{5, 3, 3}, 0x80}, {{5, 3, 4}, 0x41},
    {{5, 3, 5}, 0x04},
    {{5, 0, 0}, 0x00}, {{5, 0, 1}, 0x00}, {{5, 0, 2}, 0x00}, {{5, 0, 3}, 0x00}, {{5, 0, 4}, 0x50},
    {{5, 0, 5}, 0x00}, {{5, 0, 6}, 0x00}, {{5, 0, 7}, 0x00}, {{5, 0, 8}, 0x00}, {{5, 0, 9}, 0x00},
    {{5, 0, 10}, 0x00}, {{5, 0, 11}, 0x00}, {{5, 0, 12}, 0x41}, {{5, 0, 13}, 0x40},
    {{6, 2, 0}, 0x00}, {{6, 2, 1}, 0x00}, {{6, 2, 2}, 0x00}, {{6, 2, 3}, 0x00}, {{6, 2, 4}, 0x00},
    {{6, 2, 5}, 0x00}, {{6, 2, 6}, 0x40}, {{6, 2, 7}, 0x50}, {{6, 2, 8}, 0x40},
    {{6, 3, 0}, 0x00}, {{6, 3, 1}, 0x00}, {{6, 3, 2}, 0x00}, {{6, 3, 3}, 0x80}, {{6, 3, 4}, 0x41},
    {{6, 3, 5}, 0x04},
    {{6, 0, 0}, 0x00}, {{6, 0, 1}, 0x00}, {{6, 0, 2}, 0x00}, {{6, 0, 3}, 0x00}, {{6, 0, 4}, 0x60},
    {{6, 0, 5}, 0x00}, {{6, 0, 6}, 0x00}, {{6, 0, 7}, 0x00}, {{6, 0, 8}, 0x00}, {{6, 0, 9}, 0x00},
    {{6, 0, 10}, 0x00}, {{6, 0, 11}, 0x00}, {{6, 0, 12}, 0x41}, {{6, 0, 13}, 0x40},
    {{7, 2, 0}, 0x00}, {{7, 2, 1}, 0x00}, {{7, 2, 2}, 0x00}, {{7, 2, 3}, 0x00}, {{7, 2, 4}, 0x00},
    {{7, 2, 5}, 0x00}, {{7, 2, 6}, 0x40}, {{7, 2, 7}, 0x50}, {{7, 2, 8}, 0x40},
    {{7, 3, 0}, 0x00}, {{7, 3, 1}, 0x00}, {{7, 3, 2}, 0x00}, {{7, 3, 3}, 0x80}, {{7, 3, 4}, 0x41},
    {{7, 3, 5}, 0x04},
    {{7, 0, 0}, 0x00}, {{7, 0, 1}, 0x00}, {{7, 0, 2}, 0x00}, {{7, 0, 3}, 0x00}, {{7, 0, 4}, 0x70},
    {{7, 0, 5}, 0x00}, {{7, 0, 6}, 0x00}, {{7, 0, 7}, 0x00}, {{7, 0, 8}, 0x00}, {{7, 0, 9}, 0x00},
    {{7, 0, 10}, 0x00}, {{7, 0, 11}, 0x00}, {{7, 0, 12}, 0x41}, {{7, 0, 13}, 0x40},
    {{8, 2, 0}, 0x00}, {{8, 2, 1}, 0x00}, {{8, 2, 2}, 0x00}, {{8, 2, 3}, 0x00}, {{8, 2, 4}, 0x00},
    {{8, 2, 5}, 0x00}, {{8, 2, 6}, 0x40}, {{8, 2, 7}, 0x50}, {{8, 2, 8}, 0x40},
    {{8, 3, 0}, 0x00}, {{8, 3, 1}, 0x00}, {{8, 3, 2}, 0x00}, {{8, 3, 3}, 0x80}, {{8, 3, 4}, 0x41},
    {{8, 3, 5}, 0x04},
    {{8, 0, 0}, 0x00}, {{8, 0, 1}, 0x00}, {{8, 0, 2}, 0x00}, {{8, 0, 3}, 0x00}, {{8, 0, 4}, 0x80},
    {{8, 0, 5}, 0x00}, {{8, 0, 6}, 0x00}, {{8, 0, 7}, 0x00}, {{8, 0, 8}, 0x00}, {{8, 0, 9}, 0x00},
    {{8, 0, 10}, 0x00}, {{8, 0, 11}, 0x00}, {{8, 0, 12}, 0x41}, {{8, 0, 13}, 0x40},
    {{12, 0, 0}, 0x3C}, {{12, 0, 1}, 0xCF}, {{12, 0, 2}, 0xF3}, {{12, 0, 3}, 0x3C}, {{12, 0, 4}, 0xCF},
    {{12, 0, 5}, 0xF3}, {{12, 0, 6}, 0x3C}, {{12, 0, 7}, 0xCF}, {{12, 0, 8}, 0xF3}, {{12, 0, 9}, 0x3C},
    {{12, 0, 10}, 0xCF}, {{12, 0, 11}, 0xF3}, {{12, 0, 12}, 0x00}, {{12, 0, 13}, 0x00}, {{12, 0, 14}, 0x02},
    {{12, 0, 15}, 0x10},
    {{13, 0, 0}, 0x18}, {{13, 0, 1}, 0x58},
    {{15, 0, 0}, 0x04}, {{15, 0, 1}, 0x00}, {{15, 0, 2}, 0x00}, {{15, 0, 3}, 0xFE}, {{15, 0, 4}, 0xFE},
    {{15, 0, 5}, 0x00}, {{15, 0, 6}, 0xA9}, {{15, 0, 7}, 0x00}, {{15, 0, 8}, 0x83}, {{15, 0, 9}, 0x1B},
    {{15, 0, 10}, 0x00}, {{15, 0, 11}, 0x22}, {{15, 0, 12}, 0x80}, {{15, 0, 13}, 0x3C}, {{15, 0, 14}, 0xBC},
    {{15, 0, 15}, 0x3C},
    {{10, 0, 0}, 0x50}, {{10, 0, 1}, 0x50}, {{10, 0, 2}, 0x05}, {{10, 0, 3}, 0x00}, {{10, 0, 4}, 0x11},
    {{10, 0, 5}, 0x0A},
};
// clang-format on

class DefaultConfigurationRegistersTest : public testsupport::SimTestboardTest {
 protected:
  // Opens the board and applies `config` once the power-up's reset-all has
  // reached the chip (it clears the register file).
  void apply(Tarsk2bTestboard& board, const TarskConfiguration& config) {
    // Applying the configuration before the reset has arrived would let the reset wipe registers
    // already written. A failed wait returns from this helper only: the configuration is then not
    // applied, and the calling test carries on to its own checks.
    ASSERT_TRUE(eventually([&] { return chip().actions().size() == 1; }));
    // The writes reach the simulated chip some time after this call, so callers have to wait for
    // the register file to fill before they compare anything.
    board.getModel().applyConfiguration(config);
  }
};

// Compares the complete register file and all three CNN memories with their expected contents, so
// a write to an unexpected register or address fails the test just as a missing or wrong one does.
TEST_F(DefaultConfigurationRegistersTest, TheDefaultConfigurationSetsTheChipsRegistersToTheirTable) {
  // Nine layers of 9 + 6 + 14 = 29 registers make 261, and blocks 12, 13, 15 and 10 add 16 + 2 +
  // 16 + 6 = 40. The map keeps one entry per key, so a key typed twice in the table would lower
  // the count and be caught here before the board is opened.
  ASSERT_EQ(DefaultRegisters.size(), 301u);
  Tarsk2bTestboard board(info());
  apply(board, TarskConfiguration{});
  // The register count serves as the signal that the configuration has arrived. In the
  // translator's order each layer's weights, biases and neuron states come before the registers of
  // block 10, which are last, so a full register file means the memories are filled as well. The
  // values are left to the comparison below, which reports any difference.
  EXPECT_TRUE(eventually([&] { return chip().registerFile().size() == DefaultRegisters.size(); }));
  EXPECT_EQ(chip().registerFile(), DefaultRegisters);
  // Every layer writes its single weight, bias and neuron state at address 0.
  SimTarsk2bChip::CnnMemory zeros;
  // Each key is a layer and an address, each entry a value and its kill flag. One map can stand
  // for all three memories because the default weight, bias and neuron state are alike: value 0,
  // not killed.
  for (std::uint8_t layer = 0; layer < 9; ++layer) {
    zeros[{layer, 0}] = {0, false};
  }
  EXPECT_EQ(chip().weightMemory(), zeros);
  EXPECT_EQ(chip().biasMemory(), zeros);
  EXPECT_EQ(chip().neuronMemory(), zeros);
}

// Layer 3 with 2 input features of 3 x 3, kernel size 2 and 3 output features
// of 2 x 2. Weights go to ((b * 2 + a) << 3) | (o << 1) | i, neuron states to
// (y << 3) | (x << 2) | f, biases to their feature.
TEST_F(DefaultConfigurationRegistersTest, AConfiguredLayersWeightsBiasesAndNeuronStatesLandAtTheirAddresses) {
  TarskConfiguration config;
  auto& layer = config.cnnLayers[3];
  // The dimensions feed the geometry registers checked at the end, while the tensors below supply
  // the memory writes, so the two have to be kept in step by hand. An input side of 3 with a
  // kernel of 2 gives an output side of 3 - 2 + 1 = 2 at stride 1 without padding.
  layer.dimensions.kernelSize = 2;
  layer.dimensions.inputShape = {2, {3, 3}};
  layer.dimensions.outputShape = {3, {2, 2}};
  layer.weights = util::tensor::Array<signed char, 4>(3, 2, 2, 2);
  // The 24 values run in storage order with the last index fastest: the magnitude is the flat
  // index plus one, and the sign is negative where b is 1. A value found at a wrong address
  // therefore tells which element it came from.
  layer.weights.values = {1,  -2,  3,  -4,  5,  -6,  7,  -8,  9,  -10, 11, -12,
                          13, -14, 15, -16, 17, -18, 19, -20, 21, -22, 23, -24};
  layer.weightsKillBit = util::tensor::Array<bool, 4>(3, 2, 2, 2);
  // Output 0, input 1, a = 0, b = 1 is flat index 4 + 1 = 5, the weight -6. Its address is (2 <<
  // 3) | (0 << 1) | 1 = 17.
  layer.weightsKillBit.at({0, 1, 0, 1}) = true;
  // Flat index 2 * 8 + 4 + 2 = 22 holds the weight 23, and its address is (1 << 3) | (2 << 1) | 1
  // = 13. Two killed weights with different coordinates would expose swapped axes in the mask
  // lookup.
  layer.weightsKillBit.at({2, 1, 1, 0}) = true;
  layer.biases = util::tensor::Array<short, 1>(3);
  layer.biases.values = {100, -200, 300};
  layer.biasesKillBit = util::tensor::Array<bool, 1>(3);
  layer.biasesKillBit.at({1}) = true;
  layer.neuronsInitialValue = util::tensor::Array<short, 3>(3, 2, 2);
  // Laid out as feature, x, y with y fastest, so the negative values are the ones with y = 1.
  // Feature 1 at x = 1, y = 0 is flat index 4 + 2 = 6, the value 700, and goes to address (1 << 2)
  // | 1 = 5.
  layer.neuronsInitialValue.values = {100, -200, 300, -400, 500, -600, 700, -800, 900, -1000, 1100, -1200};
  layer.neuronsValueKillBit = util::tensor::Array<bool, 3>(3, 2, 2);
  // Flat index 4 + 2 + 1 = 7 is the value -800, at address (1 << 3) | (1 << 2) | 1 = 13.
  layer.neuronsValueKillBit.at({1, 1, 1}) = true;

  Tarsk2bTestboard board(info());
  apply(board, config);
  // Larger tensors add memory writes but no registers, so the default table's size is still the
  // right count to wait for.
  EXPECT_TRUE(eventually([&] { return chip().registerFile().size() == DefaultRegisters.size(); }));

  // Three output features need 2 bits, of which the code 3 stays unused. That leaves gaps in layer
  // 3 at addresses 6 and 7, 14 and 15, 22 and 23, and 30 and 31. The other eight layers keep their
  // single default weight at address 0.
  const SimTarsk2bChip::CnnMemory weights{
      {{0, 0}, {0, false}},    {{1, 0}, {0, false}},    {{2, 0}, {0, false}},    {{3, 0}, {1, false}},
      {{3, 1}, {5, false}},    {{3, 2}, {9, false}},    {{3, 3}, {13, false}},   {{3, 4}, {17, false}},
      {{3, 5}, {21, false}},   {{3, 8}, {3, false}},    {{3, 9}, {7, false}},    {{3, 10}, {11, false}},
      {{3, 11}, {15, false}},  {{3, 12}, {19, false}},  {{3, 13}, {23, true}},   {{3, 16}, {-2, false}},
      {{3, 17}, {-6, true}},   {{3, 18}, {-10, false}}, {{3, 19}, {-14, false}}, {{3, 20}, {-18, false}},
      {{3, 21}, {-22, false}}, {{3, 24}, {-4, false}},  {{3, 25}, {-8, false}},  {{3, 26}, {-12, false}},
      {{3, 27}, {-16, false}}, {{3, 28}, {-20, false}}, {{3, 29}, {-24, false}}, {{4, 0}, {0, false}},
      {{5, 0}, {0, false}},    {{6, 0}, {0, false}},    {{7, 0}, {0, false}},    {{8, 0}, {0, false}}};
  // Biases have no second coordinate, so layer 3 fills addresses 0 to 2 without gaps.
  const SimTarsk2bChip::CnnMemory biases{
      {{0, 0}, {0, false}},   {{1, 0}, {0, false}},   {{2, 0}, {0, false}}, {{3, 0}, {100, false}},
      {{3, 1}, {-200, true}}, {{3, 2}, {300, false}}, {{4, 0}, {0, false}}, {{5, 0}, {0, false}},
      {{6, 0}, {0, false}},   {{7, 0}, {0, false}},   {{8, 0}, {0, false}}};
  // The feature again takes 2 bits for three values, so addresses 3, 7, 11 and 15 of layer 3 stay
  // empty. An exact map comparison also proves that nothing was written there.
  const SimTarsk2bChip::CnnMemory neurons{
      {{0, 0}, {0, false}},     {{1, 0}, {0, false}},    {{2, 0}, {0, false}},      {{3, 0}, {100, false}},
      {{3, 1}, {500, false}},   {{3, 2}, {900, false}},  {{3, 4}, {300, false}},    {{3, 5}, {700, false}},
      {{3, 6}, {1100, false}},  {{3, 8}, {-200, false}}, {{3, 9}, {-600, false}},   {{3, 10}, {-1000, false}},
      {{3, 12}, {-400, false}}, {{3, 13}, {-800, true}}, {{3, 14}, {-1200, false}}, {{4, 0}, {0, false}},
      {{5, 0}, {0, false}},     {{6, 0}, {0, false}},    {{7, 0}, {0, false}},      {{8, 0}, {0, false}}};
  EXPECT_EQ(chip().weightMemory(), weights);
  EXPECT_EQ(chip().biasMemory(), biases);
  EXPECT_EQ(chip().neuronMemory(), neurons);

  // The layer's geometry reaches its registers: kernel size 2 in Kernel1,
  // 2 input features in Kernel2, 3 output features and sizes of 2 elsewhere.
  const auto registers = chip().registerFile();
  // These six registers are all 0x00 in the default table, so the bytes expected here can only
  // come from the geometry set above. Using at() makes a missing register fail the test instead of
  // reading as zero.
  EXPECT_EQ(registers.at({3, 2, 1}), 0x04);
  EXPECT_EQ(registers.at({3, 2, 2}), 0x01);
  EXPECT_EQ(registers.at({3, 2, 3}), 0x04);
  EXPECT_EQ(registers.at({3, 2, 4}), 0x81);
  EXPECT_EQ(registers.at({3, 3, 2}), 0x02);
  EXPECT_EQ(registers.at({3, 0, 5}), 0x81);
}

}  // namespace
