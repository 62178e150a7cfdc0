// The translation of tarsk2 configurations into register and memory writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "tarsk2/registers/ConfigToEventTranslator.h"

namespace tarsk2::event {
namespace {

using configuration::TarskConfiguration;
using RegisterKey = std::tuple<int, int, int>;

// Collapses the event list into the final value of each register, keyed by layer, type and index.
// A later write to the same key replaces an earlier one, and events of other kinds are dropped.
// Order and repeated writes are therefore lost here, so a test that depends on either has to look
// at the raw events instead.
std::map<RegisterKey, int> registersOf(const std::vector<InputEvent>& events) {
  std::map<RegisterKey, int> registers;
  for (const auto& event : events) {
    if (const auto* write = std::get_if<WriteRegisterValue>(&event)) {
      registers[{write->layer, write->type, write->index}] = write->data;
    }
  }
  return registers;
}

TEST(Tarsk2Translation, DefaultConfigurationGives294RegisterAnd27MemoryWrites) {
  const auto events = tarskConfigurationToEvent(TarskConfiguration{});
  // An assertion rather than an expectation, because front() and back() further down need a list
  // that is not empty.
  ASSERT_EQ(events.size(), 321u);
  int registers = 0;
  for (const auto& event : events) {
    if (std::holds_alternative<WriteRegisterValue>(event)) {
      ++registers;
      continue;
    }
    // What is left after the register writes is 321 - 294 = 27 events. The generic lambda is
    // instantiated for every alternative of the variant, and the requires check makes it compile
    // to nothing for those without an address member.
    std::visit(
        [](const auto& write) {
          if constexpr (requires { write.address; }) EXPECT_EQ(write.address, 0u);
        },
        event);
  }
  EXPECT_EQ(registers, 294);
  // The first and last events pin the two ends of the emission order, which registersOf cannot
  // show because its map sorts by key.
  EXPECT_TRUE(events.front() == InputEvent(WriteRegisterValue{0, 2, 0, 0}));
  EXPECT_TRUE(events.back() == InputEvent(WriteRegisterValue{15, 0, 15, 32}));
}

TEST(Tarsk2Translation, DefaultFixedBlocks) {
  const auto registers = registersOf(tarskConfigurationToEvent(TarskConfiguration{}));
  // The three values repeat over the twelve registers by index modulo 3, so register 4 is expected
  // to hold 0xCF.
  const int neuronDelays[3] = {0x3C, 0xCF, 0xF3};
  for (int index = 0; index < 12; ++index) {
    EXPECT_EQ((registers.at({12, 0, index})), neuronDelays[index % 3]) << "readout register " << index;
  }
  EXPECT_EQ((registers.at({12, 0, 14})), 2);
  EXPECT_EQ((registers.at({12, 0, 15})), 16);
  EXPECT_EQ((registers.at({13, 0, 0})), 0x18);
  EXPECT_EQ((registers.at({13, 0, 1})), 0x58);
  // The sensor layer: 15 writes, none to register 10.
  const std::map<int, int> sensor{{0, 0x04},  {1, 0x00},  {2, 0x00},  {3, 0xFE}, {4, 0xFE},
                                  {5, 0x00},  {6, 0xA9},  {7, 0x00},  {8, 0xA0}, {9, 0x1E},
                                  {11, 0xFC}, {12, 0x9C}, {13, 0x1C}, {14, 28},  {15, 32}};
  // Gathers whatever was written for layer 15, ignoring the type part of the key. Comparing whole
  // maps catches a surplus register as well as a wrong or absent one, which is how a write to
  // register 10 would show up.
  std::map<int, int> written;
  for (const auto& [key, data] : registers) {
    if (std::get<0>(key) == 15) written[std::get<2>(key)] = data;
  }
  EXPECT_EQ(written, sensor);
}

// One change to a default configuration and the registers it must lead to. Registers that are not
// listed in expected are not checked. The name becomes the suffix of the generated test, so it
// must be unique within the suite and made of identifier characters.
struct RegisterCase {
  const char* name;
  std::function<void(TarskConfiguration&)> change;
  std::map<RegisterKey, int> expected;
};

class Tarsk2Registers : public testing::TestWithParam<RegisterCase> {};

TEST_P(Tarsk2Registers, HoldTheirFields) {
  TarskConfiguration config;
  GetParam().change(config);
  const auto registers = registersOf(tarskConfigurationToEvent(config));
  // Looking up with at() makes a register that was not written fail the test by exception, instead
  // of reading as zero.
  for (const auto& [key, data] : GetParam().expected) {
    EXPECT_EQ(registers.at(key), data)
        << std::get<0>(key) << "/" << std::get<1>(key) << "/" << std::get<2>(key);
  }
}

// The threshold cases show 16-bit values split over two registers, low byte first. -32768 is
// 0x8000, giving 0 and 0x80; 300 is 0x012C, giving 44 and 1; 0x1234 gives 0x34 and 0x12. Kernel
// sizes are held less one and shifted left by two: 3 becomes 2 << 2 = 0x08 and 16 becomes 15 << 2.
INSTANTIATE_TEST_SUITE_P(
    Tarsk2, Tarsk2Registers,
    testing::Values(
        RegisterCase{"LowThreshold",
                     [](TarskConfiguration& c) { c.cnn_layers[0].threshold_low = -32768; },
                     {{{0, 0, 9}, 0}, {{0, 0, 10}, 0x80}}},
        RegisterCase{"HighThreshold",
                     [](TarskConfiguration& c) { c.cnn_layers[1].threshold_high = 300; },
                     {{{1, 0, 7}, 44}, {{1, 0, 8}, 1}}},
        RegisterCase{"PaddingStrideKernel",
                     [](TarskConfiguration& c) {
                       // 0x49 is 1 + 8 + 64, which fits two paddings of 1 placed three bits apart
                       // and a stride of 2 held as 1 from bit 6 on. The other stride of 1 is then
                       // held as 0 and adds nothing.
                       auto& d = c.cnn_layers[2].dimensions;
                       d.padding = {1, 1};
                       d.stride = {2, 1};
                       d.kernel_size = 3;
                     },
                     {{{2, 2, 0}, 0x49}, {{2, 2, 1}, 0x08}}},
        RegisterCase{
            "Destinations",
            [](TarskConfiguration& c) {
              // The 300 is 0x012C, so registers 1 and 2 hold 0x2C and 0x01. In register 0 the 5
              // sits in the upper four bits and the pooling of 4 appears as code 2 in the lower
              // ones, giving 0x52.
              auto& dest = c.cnn_layers[3].destinations;
              dest[0] = {true, 5, 300, 4};
              dest[1] = {false, 0, 0, 1};
            },
            {{{3, 0, 0}, 0x52}, {{3, 0, 1}, 0x2C}, {{3, 0, 2}, 0x01}, {{3, 0, 3}, 0x10}, {{3, 0, 4}, 0x30}}},
        RegisterCase{"KernelSixteenAndLayerEight",
                     [](TarskConfiguration& c) { c.cnn_layers[8].dimensions.kernel_size = 16; },
                     {{{8, 2, 1}, 15 << 2}, {{8, 0, 4}, 0x80}}},
        RegisterCase{"PoolingThreeIsCodeZero",
                     [](TarskConfiguration& c) { c.cnn_layers[0].destinations[0].pooling = 3; },
                     {{{0, 0, 0}, 0}}},
        RegisterCase{"SensorMergedToDestinationZero",
                     [](TarskConfiguration& c) {
                       // The origin is stored doubled: 20 becomes 0x28 in register 2, and 10
                       // becomes 0x14 in register 1, where a low bit from another changed field
                       // makes it 0x15. Register 9 is its default 0x1E with 0x40 added.
                       c.dvs_layer.merge = true;
                       c.dvs_layer.destinations[0].enable = true;
                       c.dvs_layer.pooling = {2, 4};
                       c.dvs_layer.origin = {10, 20};
                     },
                     {{{15, 0, 0}, 0x10}, {{15, 0, 1}, 0x15}, {{15, 0, 2}, 0x28}, {{15, 0, 9}, 0x5E}}},
        RegisterCase{"SensorPoolingFourOnX",
                     [](TarskConfiguration& c) {
                       // Only the pooling changes here, so the registers that carry the origin
                       // stay at zero, and register 9 differs from its default 0x1E by 0x20 alone.
                       c.dvs_layer.pooling = {4, 8};
                     },
                     {{{15, 0, 1}, 0x00}, {{15, 0, 2}, 0x00}, {{15, 0, 9}, 0x3E}}},
        RegisterCase{"ReadoutThreshold",
                     [](TarskConfiguration& c) { c.readout.threshold = 0x1234; },
                     {{{12, 0, 12}, 0x34}, {{12, 0, 13}, 0x12}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Tarsk2Translation, WeightAddressesInterleaveKernelFeaturesAndInputs) {
  TarskConfiguration config;
  auto& layer = config.cnn_layers[2];
  // The weights and their kill mask are resized together, since a mask shorter than its values
  // makes the translation throw, as the last test of this group shows for biases.
  layer.weights = util::tensor::Array<signed char, 4>(16, 8, 3, 3);
  layer.weights_kill_bit = util::tensor::Array<bool, 4>(16, 8, 3, 3);
  layer.weights.at({5, 3, 1, 2}) = 77;
  std::vector<WriteWeightValue> writes;
  for (const auto& event : tarskConfigurationToEvent(config)) {
    if (const auto* write = std::get_if<WriteWeightValue>(&event); write && write->layer == 2)
      writes.push_back(*write);
  }
  // One write is expected for each weight, 16 * 8 * 9 = 1152, including those that are zero.
  ASSERT_EQ(writes.size(), 16u * 8 * 9);
  int found = 0;
  for (const auto& write : writes) {
    if (write.weight == 77) {
      // The second index runs fastest, then the first, then the kernel position. For {5, 3, 1, 2}
      // the position is 2 * 3 + 1 = 7, so the address is (7 * 16 + 5) * 8 + 3 = 939.
      EXPECT_EQ(write.address, 939u);
      ++found;
    }
  }
  // Without this count the test would pass even if the marked weight were not written at all,
  // because the address check would never run.
  EXPECT_EQ(found, 1);
}

TEST(Tarsk2Translation, NeuronAddressesInterleaveFeaturesAndMapPositions) {
  TarskConfiguration config;
  auto& layer = config.cnn_layers[1];
  layer.neurons_initial_value = util::tensor::Array<short, 3>(4, 10, 6);
  layer.neurons_value_kill_bit = util::tensor::Array<bool, 3>(4, 10, 6);
  layer.neurons_initial_value.at({2, 7, 5}) = -9;
  int found = 0;
  for (const auto& event : tarskConfigurationToEvent(config)) {
    if (const auto* write = std::get_if<WriteNeuronValue>(&event); write && write->neuron_state == -9) {
      // The feature runs fastest, and the numbers fit map rows padded from 10 to 16 places. For
      // {2, 7, 5} the position is 5 * 16 + 7 = 87, and 87 * 4 + 2 = 350.
      EXPECT_EQ(write->address, 350u);
      ++found;
    }
  }
  EXPECT_EQ(found, 1);
}

// Only the biases grow to four values while their kill mask keeps its default size, so the
// translation runs past the end of the mask. The exception leaves the function before it returns,
// so the caller gets no event list.
TEST(Tarsk2Translation, AShortKillMaskFailsWithoutPartialResult) {
  TarskConfiguration config;
  config.cnn_layers[0].biases = util::tensor::Array<short, 1>(4);
  EXPECT_THROW(tarskConfigurationToEvent(config), std::out_of_range);
}

}  // namespace
}  // namespace tarsk2::event
