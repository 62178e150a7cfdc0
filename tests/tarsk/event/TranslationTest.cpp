// The translation of a tarsk configuration into its write events: the order of
// the stream and the memory addresses of the worked examples.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "tarsk/event/Translation.h"

namespace tarsk::event {
namespace {

using configuration::TarskConfiguration;

// Collects the addresses in stream order. Events of a kind without an address are skipped, so
// positions in the result match positions in the stream only when each event carries one, as in
// the array tests below.
std::vector<std::uint32_t> addresses(const std::vector<InputEvent>& events) {
  std::vector<std::uint32_t> found;
  for (const auto& event : events) {
    std::visit(
        [&](const auto& e) {
          // The check sits in a generic lambda, so for a kind without that member the condition is
          // simply false and the push is not compiled, instead of the visit failing to build.
          if constexpr (requires { e.address; }) found.push_back(e.address);
        },
        event);
  }
  return found;
}

TEST(TranslationTest, DefaultConfigurationGives337EventsInCoreOrder) {
  const auto events = tarskConfigurationToEvent(TarskConfiguration{});
  // The total is 9 layers of 34 events plus 16, 3 and 12 register writes for 12, 13 and 14: 306 +
  // 31 = 337. It is asserted rather than expected because the fixed positions read below would
  // otherwise run past the end.
  ASSERT_EQ(events.size(), 337u);
  EXPECT_EQ(events.front(), InputEvent(WriteRegisterValue{0, 0, 0x00}));
  EXPECT_EQ(events.back(), InputEvent(WriteRegisterValue{14, 11, 0x00}));
  // Per layer 31 register writes, then one weight, one bias and one neuron state.
  for (std::uint8_t layer = 0; layer < 9; ++layer) {
    // Each layer fills one block of 34, so layer 8 starts at 272 and its neuron state at 305 is
    // the last event before the writes for 12.
    const std::size_t first = 34u * layer;
    EXPECT_EQ(events[first], InputEvent(WriteRegisterValue{layer, 0, 0x00}));
    // Register numbers have gaps, so the 31st write, at offset 30, carries number 46.
    EXPECT_EQ(events[first + 30], InputEvent(WriteRegisterValue{layer, 46, 0x00}));
    EXPECT_EQ(events[first + 31], InputEvent(WriteWeightValue{layer, 0, false, 0}));
    EXPECT_EQ(events[first + 32], InputEvent(WriteBiasValue{layer, 0, false, 0}));
    EXPECT_EQ(events[first + 33], InputEvent(WriteNeuronValue{layer, 0, false, 0}));
  }
  // The three blocks after the layers are pinned by their first and last writes: 306 to 321, 322
  // to 324, and 325 to the final event at 336, which was checked above.
  EXPECT_EQ(events[306], InputEvent(WriteRegisterValue{12, 0, 0x3C}));
  EXPECT_EQ(events[321], InputEvent(WriteRegisterValue{12, 15, 0x00}));
  EXPECT_EQ(events[322], InputEvent(WriteRegisterValue{13, 0, 0x03}));
  EXPECT_EQ(events[324], InputEvent(WriteRegisterValue{13, 2, 0x00}));
  EXPECT_EQ(events[325], InputEvent(WriteRegisterValue{14, 0, 0x04}));
  EXPECT_EQ(events[331], InputEvent(WriteRegisterValue{14, 6, 0xA9}));
}

TEST(TranslationTest, LayerRegistersRunInAscendingNumber) {
  std::vector<InputEvent> events;
  const TarskConfiguration c;
  // The layer number is passed separately from the three configuration parts, and it must show up
  // in each register write, which the loop below checks.
  cnnLayerConfigToEvent(c.cnn_layers[3], c.factory_settings.cnn_layers_settings[3],
                        c.debug_config.cnn_layers_config[3], 3, events);
  // The numbers run in three groups, 0 to 9, 16 to 21 and 32 to 46, giving 10 + 6 + 15 = 31
  // writes.
  const std::uint8_t numbers[31]{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  16, 17, 18, 19, 20, 21,
                                 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46};
  ASSERT_EQ(events.size(), 34u);
  for (std::size_t k = 0; k < 31; ++k) {
    // std::get throws if the event is of another kind, so this also proves that the first 31
    // events are all register writes.
    const auto& write = std::get<WriteRegisterValue>(events[k]);
    EXPECT_EQ(write.layer, 3);
    EXPECT_EQ(write.index, numbers[k]);
  }
  // Position 20 is the fifth entry of the third group, register 36.
  EXPECT_EQ(std::get<WriteRegisterValue>(events[20]).data, 0x30);
}

TEST(TranslationTest, AppendingKeepsWhatTheVectorHeld) {
  // The overload taking a vector appends to it and does not clear it: one earlier event plus 337
  // makes 338, with the earlier one still in front.
  std::vector<InputEvent> events{ReadProbe{1}};
  tarskConfigurationToEvent(TarskConfiguration{}, events);
  ASSERT_EQ(events.size(), 338u);
  EXPECT_EQ(events.front(), InputEvent(ReadProbe{1}));
}

// The events follow the array with the last index running fastest, while the address is built
// differently. With 3 input features taking two bits and 2 output features taking one, the kernel
// part starts at bit 3. It is the last index times 3 plus the third index, so element (1, 2, 0, 1)
// gets 3 * 8 + 1 * 4 + 2 = 30.
TEST(TranslationTest, WeightAddressesPlaceInputFeatureThenOutputFeatureThenKernel) {
  util::tensor::Array<signed char, 4> weights(2, 3, 3, 3);
  util::tensor::Array<bool, 4> kill(2, 3, 3, 3);
  weights.at({1, 2, 0, 1}) = -5;
  kill.at({1, 2, 0, 1}) = true;
  std::vector<InputEvent> events;
  weightsArrayToEvents(4, weights, kill, events);
  // 2 * 3 * 3 * 3 elements give 54 events; zero weights are written as well.
  ASSERT_EQ(events.size(), 54u);
  const auto found = addresses(events);
  EXPECT_EQ(found[0], 0u);
  // Stepping the last index moves the address by 3 kernel places, 3 * 8 = 24, whereas stepping the
  // third index, at position 3, moves it by just 8.
  EXPECT_EQ(found[1], 24u);
  EXPECT_EQ(found[2], 48u);
  EXPECT_EQ(found[3], 8u);
  // Element (1, 2, 0, 1) is the 3 * 9 * 1 + 9 * 2 + 3 * 0 + 1 = 46th.
  EXPECT_EQ(events[46], InputEvent(WriteWeightValue{4, 30, true, -5}));
}

// A dimension of size 1 needs no address bits, so only the kernel part is left. The last index
// still weighs 3, which is why the addresses start 0, 3, 6 and do not count up.
TEST(TranslationTest, KernelOnlyWeightAddressesHaveNoFeatureBits) {
  util::tensor::Array<signed char, 4> weights(1, 1, 3, 3);
  util::tensor::Array<bool, 4> kill(1, 1, 3, 3);
  std::vector<InputEvent> events;
  weightsArrayToEvents(0, weights, kill, events);
  EXPECT_EQ(addresses(events), (std::vector<std::uint32_t>{0, 3, 6, 1, 4, 7, 2, 5, 8}));
}

// Four features take two bits and a last dimension of 6 takes three, so the middle index starts at
// bit 5. Element (3, 7, 5) lands at 7 * 32 + 5 * 4 + 3 = 247. Since 6 is rounded up to 8 places,
// the addresses have gaps: 192 events reach up to 247.
TEST(TranslationTest, NeuronAddressesPlaceFeatureThenLastIndexThenMiddleIndex) {
  util::tensor::Array<short, 3> states(4, 8, 6);
  util::tensor::Array<bool, 3> kill(4, 8, 6);
  states.at({3, 7, 5}) = -300;
  std::vector<InputEvent> events;
  neuronStatesArrayToEvents(2, states, kill, events);
  ASSERT_EQ(events.size(), 192u);
  EXPECT_EQ(events.back(), InputEvent(WriteNeuronValue{2, 247, false, -300}));
  const auto found = addresses(events);
  EXPECT_EQ(found[1], 4u);   // (0, 0, 1)
  EXPECT_EQ(found[6], 32u);  // (0, 1, 0)
  EXPECT_EQ(found[48], 1u);  // (1, 0, 0)
}

TEST(TranslationTest, BiasAddressesAreTheirIndex) {
  util::tensor::Array<short, 1> biases(5);
  util::tensor::Array<bool, 1> kill(5);
  biases.at({4}) = 1234;
  kill.at({2}) = true;
  std::vector<InputEvent> events;
  biasArrayToEvents(7, biases, kill, events);
  EXPECT_EQ(addresses(events), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
  // The kill flag and the value come from separate arrays at the same index: element 2 is killed
  // with bias 0, element 4 keeps its bias without being killed.
  EXPECT_EQ(events[2], InputEvent(WriteBiasValue{7, 2, true, 0}));
  EXPECT_EQ(events[4], InputEvent(WriteBiasValue{7, 4, false, 1234}));
}

// The mask is read element by element while appending. Biases 0, 1 and 2 are already in the vector
// when index 3 falls outside the mask, so a caller that catches the error still holds those three
// events.
TEST(TranslationTest, ASmallerKillMaskRaisesAndTheAppendedEventsStay) {
  util::tensor::Array<short, 1> biases(5);
  util::tensor::Array<bool, 1> kill(3);
  std::vector<InputEvent> events;
  EXPECT_THROW(biasArrayToEvents(0, biases, kill, events), std::out_of_range);
  EXPECT_EQ(events.size(), 3u);
}

TEST(TranslationTest, ASmallerKillMaskInAConfigurationReturnsNothing) {
  TarskConfiguration config;
  // Only the weights are enlarged. The kill mask keeps its default size, which is too small for a
  // 2 by 2 kernel, so the lookup raises and the caller gets no vector, not even the events of
  // layers 0 to 3.
  config.cnn_layers[4].weights = util::tensor::Array<signed char, 4>(1, 1, 2, 2);
  EXPECT_THROW(tarskConfigurationToEvent(config), std::out_of_range);
}

// A probe point's field is cut to its low bits: a number without a name
// would select another probe point, so the translation refuses it and
// returns nothing.
struct UnnamedProbeCase {
  const char* name;
  // A plain function pointer is enough because the lambdas in the cases capture nothing.
  void (*set)(configuration::DebugConfig&);
  // The complete message, compared character by character, so path, number and range must all
  // match.
  const char* error;
};

class UnnamedProbePointTest : public testing::TestWithParam<UnnamedProbeCase> {};

TEST_P(UnnamedProbePointTest, IsRefusedWithItsPath) {
  TarskConfiguration config;
  GetParam().set(config.debug_config);
  try {
    (void)tarskConfigurationToEvent(config);
    // Without this a translation that returned normally would pass the test unnoticed. An
    // exception of another type is not caught here and fails the test as well.
    ADD_FAILURE() << "translated";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), GetParam().error);
  }
}

using namespace configuration;
INSTANTIATE_TEST_SUITE_P(
    Members, UnnamedProbePointTest,
    testing::Values(
        UnnamedProbeCase{
            "kernel",
            [](DebugConfig& d) {
              // One past the last value: in four bits 16 would become 0 and select that probe
              // point instead.
              d.cnn_layers_config[4].probe_points.kernel = static_cast<KernelSectionProbePoint>(16);
            },
            "debug_config.cnn_layers_config[4].probe_points.kernel holds 16, which names no probe "
            "point: its values run from 0 to 15"},
        UnnamedProbeCase{"leak",
                         [](DebugConfig& d) {
                           // A negative value must be refused too; its low four bits are all set,
                           // so it would turn into 15. The message prints it signed.
                           d.cnn_layers_config[0].probe_points.leak = static_cast<LeakProbePoint>(-1);
                         },
                         "debug_config.cnn_layers_config[0].probe_points.leak holds -1, which names no probe "
                         "point: its values run from 0 to 15"},
        UnnamedProbeCase{
            "neuron",
            [](DebugConfig& d) {
              d.cnn_layers_config[8].probe_points.neuron = static_cast<NeuronProbePoint>(17);
            },
            "debug_config.cnn_layers_config[8].probe_points.neuron holds 17, which names no probe "
            "point: its values run from 0 to 15"},
        UnnamedProbeCase{
            "readout", [](DebugConfig& d) { d.readout = static_cast<ReadoutProbePoint>(16); },
            "debug_config.readout holds 16, which names no probe point: its values run from 0 to "
            "15"},
        UnnamedProbeCase{"dvs", [](DebugConfig& d) { d.dvs_probe_point = static_cast<DVSProbePoint>(100); },
                         "debug_config.dvs_probe_point holds 100, which names no probe point: its values run "
                         "from 0 to 15"},
        UnnamedProbeCase{
            "router0", [](DebugConfig& d) { d.router0 = static_cast<ProbePointRouter0>(32); },
            "debug_config.router0 holds 32, which names no probe point: its values run from 0 to "
            "31"},
        UnnamedProbeCase{
            "router1", [](DebugConfig& d) { d.router1 = static_cast<ProbePointRouter1>(33); },
            "debug_config.router1 holds 33, which names no probe point: its values run from 0 to "
            "31"},
        UnnamedProbeCase{
            "router2", [](DebugConfig& d) { d.router2 = static_cast<ProbePointRouter2>(40); },
            "debug_config.router2 holds 40, which names no probe point: its values run from 0 to "
            "31"},
        UnnamedProbeCase{
            "router3", [](DebugConfig& d) { d.router3 = static_cast<ProbePointRouter3>(32); },
            "debug_config.router3 holds 32, which names no probe point: its values run from 0 to "
            "31"}),
    [](const auto& info) { return std::string(info.param.name); });

// The largest named values still reach their registers.
TEST(TranslationTest, TheLastNamedProbePointsTranslate) {
  // These values lie at the top of their ranges, so a range check that is off by one would refuse
  // them.
  TarskConfiguration config;
  config.debug_config.cnn_layers_config[2].probe_points.kernel = KernelSectionProbePoint::CompressBlockB;
  config.debug_config.router2 = ProbePointRouter2::C5ToC6;
  config.debug_config.router3 = ProbePointRouter3::C7ToC8;
  const auto events = tarskConfigurationToEvent(config);
  ASSERT_EQ(events.size(), 337u);
  // Layer 2's register 9 holds the kernel probe point 15 in bits 0-3.
  EXPECT_EQ(events[34 * 2 + 9], InputEvent(WriteRegisterValue{2, 9, 0x0F}));
}

// Switching off a destination changes what is written, not how much: the count stays 337, so the
// fixed positions used above hold for such configurations too.
TEST(TranslationTest, DisabledCoresAreWrittenToo) {
  TarskConfiguration config;
  config.cnn_layers[0].destinations[0].enable = false;
  config.dvs_layer.destinations[0].enable = false;
  EXPECT_EQ(tarskConfigurationToEvent(config).size(), 337u);
}

}  // namespace
}  // namespace tarsk::event
