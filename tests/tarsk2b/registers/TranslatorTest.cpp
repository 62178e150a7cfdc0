/*
 * Checks how a chip configuration becomes an ordered list of register, weight, bias and neuron
 * state writes. Some tests translate a whole configuration and look at fixed positions in the
 * list; others call the per-tensor functions, which append to the caller's vector, and check
 * addresses and kill bits. The fixed positions depend on the write order and on the default
 * tensors holding one element each, so changing either moves the expected indices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "tarsk2b/event/InputWords.h"
#include "tarsk2b/registers/ConfigToEventTranslator.h"

namespace tarsk2b::event {
namespace {

using configuration::TarskConfiguration;

TEST(TranslatorTest, DefaultConfigurationGivesItsRegisterWritesAndOneWritePerTensorElement) {
  const std::vector<InputEvent> events = tarskConfigurationToEvent(TarskConfiguration{});
  // Nine layers of 9 + 6 + 14 registers and 3 memory writes make 9 * 32 = 288; blocks 12, 13, 15
  // and 10 add 16, 2, 16 and 6. The assertion stops the test before the indexing below can run
  // past the end.
  ASSERT_EQ(events.size(), 328u);
  EXPECT_TRUE((events.front() == InputEvent{WriteRegisterValue{0, 2, 0, 0}}));
  EXPECT_TRUE((events[8] == InputEvent{WriteRegisterValue{0, 2, 8, 0x40}}));
  EXPECT_TRUE((events[9] == InputEvent{WriteRegisterValue{0, 3, 0, 0}}));
  EXPECT_TRUE((events[15] == InputEvent{WriteRegisterValue{0, 0, 0, 0}}));
  // A layer's memory writes follow its 29 registers, at offsets 29 to 31, and the next layer
  // starts at 32.
  EXPECT_TRUE((events[29] == InputEvent{WriteWeightValue{0, 0, false, 0}}));
  EXPECT_TRUE((events[30] == InputEvent{WriteBiasValue{0, 0, false, 0}}));
  EXPECT_TRUE((events[31] == InputEvent{WriteNeuronValue{0, 0, false, 0}}));
  EXPECT_TRUE((events[32] == InputEvent{WriteRegisterValue{1, 2, 0, 0}}));
  // Layer 8's neuron register 4 carries the layer index.
  EXPECT_TRUE((events[8 * 32 + 9 + 6 + 4] == InputEvent{WriteRegisterValue{8, 0, 4, 0x80}}));
  EXPECT_TRUE((events[288] == InputEvent{WriteRegisterValue{12, 0, 0, 0x3C}}));
  EXPECT_TRUE((events[304] == InputEvent{WriteRegisterValue{13, 0, 0, 0x18}}));
  EXPECT_TRUE((events[306] == InputEvent{WriteRegisterValue{15, 0, 0, 0x04}}));
  EXPECT_TRUE((events[322] == InputEvent{WriteRegisterValue{10, 0, 0, 0x50}}));
  EXPECT_TRUE((events.back() == InputEvent{WriteRegisterValue{10, 0, 5, 0x0A}}));
  const auto registers = std::count_if(events.begin(), events.end(), [](const InputEvent& e) {
    return std::holds_alternative<WriteRegisterValue>(e);
  });
  // 328 writes less 3 memory writes for each of the 9 layers.
  EXPECT_EQ(registers, 301);
}

TEST(TranslatorTest, TranslatedConfigurationEncodesIntoInputWords) {
  TarskConfiguration config;
  config.cnnLayers[0].thresholdHigh = 100;
  const auto words = encodeInputInterfaceEvents(tarskConfigurationToEvent(config));
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.back(), 0xE6000u);
}

// Validation is the model's; the translation writes what it is given, even a
// stride the chip cannot take (it becomes stride code 0).
TEST(TranslatorTest, AConfigurationThatFailsValidationIsTranslatedAsItIs) {
  TarskConfiguration config;
  config.cnnLayers[0].dimensions.stride.x = 3;
  config.cnnLayers[0].dimensions.padding.x = 5;
  const std::vector<InputEvent> events = tarskConfigurationToEvent(config);
  ASSERT_EQ(events.size(), 328u);
  // Padding 5 alone makes up the byte, because the stride adds nothing to it.
  EXPECT_TRUE((events.front() == InputEvent{WriteRegisterValue{0, 2, 0, 0x05}}));
}

TEST(TranslatorTest, AZeroDimensionInAConfigurationGivesNoWritesForThatTensorAndNoError) {
  TarskConfiguration config;
  config.cnnLayers[2].weights = util::tensor::Array<signed char, 4>(1, 0, 1, 1);
  config.cnnLayers[2].weightsKillBit = util::tensor::Array<bool, 4>(1, 0, 1, 1);
  config.cnnLayers[5].biases = util::tensor::Array<short, 1>(0);
  config.cnnLayers[7].neuronsInitialValue = util::tensor::Array<short, 3>(1, 1, 0);
  const std::vector<InputEvent> events = tarskConfigurationToEvent(config);
  // 328 less one weight in layer 2, one bias in layer 5 and one neuron state in layer 7. Layers 5
  // and 7 keep their default masks, which an empty tensor tolerates.
  ASSERT_EQ(events.size(), 325u);
  // Layer 2's register writes are followed by its bias and neuron state only.
  EXPECT_TRUE((events[2 * 32 + 29] == InputEvent{WriteBiasValue{2, 0, false, 0}}));
  EXPECT_TRUE((events[2 * 32 + 30] == InputEvent{WriteNeuronValue{2, 0, false, 0}}));
  EXPECT_TRUE((events[2 * 32 + 31] == InputEvent{WriteRegisterValue{3, 2, 0, 0}}));
}

// The function pointer accepts only lambdas without captures. The name becomes the test's suffix,
// so it must be unique and use characters GoogleTest allows there.
struct SmallKillMaskCase {
  const char* name;
  void (*shrink)(configuration::CnnLayerConfig&);
};

class SmallKillMaskTest : public testing::TestWithParam<SmallKillMaskCase> {};

// Tensors and masks in layer 4 get two entries each, then one mask is cut to a single entry.
// Keeping the others matched ties the exception to the mask under test.
TEST_P(SmallKillMaskTest, FailsOutOfRangeAndReturnsNothing) {
  TarskConfiguration config;
  auto& layer = config.cnnLayers[4];
  layer.weights = util::tensor::Array<signed char, 4>(2, 1, 1, 1);
  layer.biases = util::tensor::Array<short, 1>(2);
  layer.neuronsInitialValue = util::tensor::Array<short, 3>(2, 1, 1);
  layer.weightsKillBit = util::tensor::Array<bool, 4>(2, 1, 1, 1);
  layer.biasesKillBit = util::tensor::Array<bool, 1>(2);
  layer.neuronsValueKillBit = util::tensor::Array<bool, 3>(2, 1, 1);
  // Must come after the masks are sized above, or those assignments would undo the shrinking.
  GetParam().shrink(layer);
  // The one element survives because the exception leaves the translator before it returns, so the
  // assignment does not happen and no partial list reaches the caller.
  std::vector<InputEvent> events{WriteRegisterValue{1, 2, 3, 4}};
  EXPECT_THROW(events = tarskConfigurationToEvent(config), std::out_of_range);
  EXPECT_EQ(events.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Masks, SmallKillMaskTest,
                         testing::Values(SmallKillMaskCase{"Weights",
                                                           [](configuration::CnnLayerConfig& l) {
                                                             l.weightsKillBit =
                                                                 util::tensor::Array<bool, 4>(1, 1, 1, 1);
                                                           }},
                                         SmallKillMaskCase{"Biases",
                                                           [](configuration::CnnLayerConfig& l) {
                                                             l.biasesKillBit =
                                                                 util::tensor::Array<bool, 1>(1);
                                                           }},
                                         SmallKillMaskCase{"NeuronStates",
                                                           [](configuration::CnnLayerConfig& l) {
                                                             l.neuronsValueKillBit =
                                                                 util::tensor::Array<bool, 3>(1, 1, 1);
                                                           }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TranslatorTest, WeightAddressCountsKernelPositionsDownTheThirdAxisFirst) {
  util::tensor::Array<signed char, 4> weights(16, 2, 3, 3);
  util::tensor::Array<bool, 4> kill(16, 2, 3, 3);
  weights.at({5, 1, 2, 1}) = 99;
  kill.at({5, 1, 2, 1}) = true;
  std::vector<InputEvent> out;
  weightsArrayToEvents(4, weights, kill, out);
  ASSERT_EQ(out.size(), 288u);
  // Kernel positions advance before the features: the second write is {0, 0, 1, 0} at 1 << 5 = 32,
  // the fourth is {0, 0, 0, 1} at position 3, address 96.
  EXPECT_TRUE((out[1] == InputEvent{WriteWeightValue{4, 32, false, 0}}));
  EXPECT_TRUE((out[3] == InputEvent{WriteWeightValue{4, 96, false, 0}}));
  const auto hit = std::find_if(
      out.begin(), out.end(), [](const InputEvent& e) { return std::get<WriteWeightValue>(e).weight == 99; });
  // The kernel position is 1 * 3 + 2 = 5. Sixteen output features take 4 bits and two input
  // features 1 bit, so the address is (5 << 5) | (5 << 1) | 1 = 171.
  EXPECT_TRUE((*hit == InputEvent{WriteWeightValue{4, 171, true, 99}}));
}

TEST(TranslatorTest, SingleFeatureWeightsAreAddressedByKernelPosition) {
  util::tensor::Array<signed char, 4> weights(1, 1, 2, 3);
  // Each weight holds its own flat index, so its coordinates can be recovered below whatever the
  // write order.
  for (std::size_t k = 0; k < weights.values.size(); ++k) weights.values[k] = static_cast<signed char>(k);
  std::vector<InputEvent> out;
  weightsArrayToEvents(0, weights, util::tensor::Array<bool, 4>(1, 1, 2, 3), out);
  ASSERT_EQ(out.size(), 6u);
  for (const auto& event : out) {
    const auto& w = std::get<WriteWeightValue>(event);
    const std::uint32_t a = static_cast<std::uint32_t>(w.weight) / 3,
                        b = static_cast<std::uint32_t>(w.weight) % 3;
    // Single features take no address bits. Weight 4 has a = 1 and b = 1, which gives address 1 *
    // 2 + 1 = 3.
    EXPECT_EQ(w.address, b * 2 + a);
  }
}

TEST(TranslatorTest, NeuronStateAddressPutsTheFeatureLowest) {
  util::tensor::Array<short, 3> states(16, 32, 32);
  states.at({3, 4, 7}) = -5;
  std::vector<InputEvent> out;
  neuronStatesArrayToEvents(2, states, util::tensor::Array<bool, 3>(16, 32, 32), out);
  ASSERT_EQ(out.size(), 16u * 32 * 32);
  const auto hit = std::find_if(out.begin(), out.end(), [](const InputEvent& e) {
    return std::get<WriteNeuronValue>(e).neuron_state == -5;
  });
  // The feature takes the low 4 bits and the second axis the next 5: (7 << 9) | (4 << 4) | 3 =
  // 3651.
  EXPECT_TRUE((*hit == InputEvent{WriteNeuronValue{2, 3651, false, -5}}));
  EXPECT_TRUE((out[1] == InputEvent{WriteNeuronValue{2, 16, false, 0}}));
}

TEST(TranslatorTest, BiasesAreAddressedByFeatureAndKilledEntriesAreWritten) {
  util::tensor::Array<short, 1> biases(3);
  biases.values = {7, -8, 9};
  util::tensor::Array<bool, 1> kill(3);
  kill.values = {false, true, false};
  std::vector<InputEvent> out;
  biasArrayToEvents(6, biases, kill, out);
  // A killed entry is not skipped: -8 is still written at its own address, with the kill flag set.
  EXPECT_TRUE((out == (std::vector<InputEvent>{WriteBiasValue{6, 0, false, 7}, WriteBiasValue{6, 1, true, -8},
                                               WriteBiasValue{6, 2, false, 9}})));
}

TEST(TranslatorTest, ZeroDimensionGivesNoWrites) {
  std::vector<InputEvent> out;
  weightsArrayToEvents(0, util::tensor::Array<signed char, 4>(2, 0, 3, 3),
                       util::tensor::Array<bool, 4>(2, 0, 3, 3), out);
  biasArrayToEvents(0, util::tensor::Array<short, 1>(0), util::tensor::Array<bool, 1>(0), out);
  neuronStatesArrayToEvents(0, util::tensor::Array<short, 3>(0, 1, 1), util::tensor::Array<bool, 3>(0, 1, 1),
                            out);
  EXPECT_TRUE(out.empty());
}

// Weight addresses are 32 bits; dimensions that would need more (only a
// tensor far beyond any of the chip's memories has them) fail out of range at
// the first address that does not fit, after the ones that did.
struct WideAddressCase {
  const char* name;
  std::uint64_t outputFeatures;
  std::uint64_t inputFeatures;
  std::vector<InputEvent> writtenBefore;
};

class WideAddressTest : public testing::TestWithParam<WideAddressCase> {};

TEST_P(WideAddressTest, FailsOutOfRangeAtTheFirstAddressPast32Bits) {
  util::tensor::Array<signed char, 4> weights(1, 1, 3, 1);
  weights.values = {7, 8, 9};
  // Only the dimensions grow; the storage keeps three values. Kernel positions are walked first,
  // for output and input feature 0, so the overflow is reached before an index past the storage is
  // read.
  weights.dimensions = {GetParam().outputFeatures, GetParam().inputFeatures, 3, 1};
  std::vector<InputEvent> out;
  try {
    weightsArrayToEvents(2, weights, util::tensor::Array<bool, 4>(1, 1, 3, 1), out);
    FAIL() << "translated";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "Memory address does not fit in 32 bits");
  }
  // The function appends straight to the caller's vector, so events written before the exception
  // remain in it.
  EXPECT_EQ(out, GetParam().writtenBefore);
}

// With 16 + 15 feature bits, positions 0 and 1 land at 0 and 0x80000000, and position 2 would need
// 1 << 32. With 32 feature bits, position 1 already fails. In the last case the input features
// alone take 32 bits, and the exception comes before any write.
INSTANTIATE_TEST_SUITE_P(
    Addresses, WideAddressTest,
    testing::Values(
        WideAddressCase{"KernelPositionsFrom31",
                        1u << 16,
                        1u << 15,
                        {WriteWeightValue{2, 0, false, 7}, WriteWeightValue{2, 0x80000000u, false, 8}}},
        WideAddressCase{"KernelPositionsFrom32", 1u << 16, 1u << 16, {WriteWeightValue{2, 0, false, 7}}},
        WideAddressCase{"OutputFeaturesFrom32", 2, std::uint64_t{1} << 32, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TranslatorTest, SmallerKillMaskFailsOutOfRange) {
  std::vector<InputEvent> out;
  EXPECT_THROW(neuronStatesArrayToEvents(0, util::tensor::Array<short, 3>(2, 2, 2),
                                         util::tensor::Array<bool, 3>(1, 1, 1), out),
               std::out_of_range);
}

}  // namespace
}  // namespace tarsk2b::event
