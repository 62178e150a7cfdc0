// The translation of a dvs128 configuration into register writes, checked
// against the register image table and its worked examples.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dvs128/registers/ConfigToEventTranslator.h"
#include "dvs128/registers/RegisterFields.h"

namespace {

using dvs128::configuration::Dvs128Configuration;
using dvs128::event::InputEvent;
using dvs128::event::WriteRegisterValue;

using Writes = std::vector<std::pair<int, int>>;

// Translates configurations into register writes and compares them, as pairs of register number
// and image, with a table for the default configuration. A test changes some settings, patches the
// expected pairs for the registers concerned and compares the whole list, so a side effect on
// another register or a change of order fails as well. Further tests check that a value too wide
// for its register field is refused, that a refusal leaves the output vector as it was, and how
// the small code functions behave.
Writes writesOf(const std::vector<InputEvent>& events) {
  Writes writes;
  for (const auto& event : events) {
    // std::get throws when an event is not a register write, so an unexpected kind of event fails
    // the test instead of being skipped.
    const auto& write = std::get<WriteRegisterValue>(event);
    writes.emplace_back(write.index, write.data);
  }
  return writes;
}

// The order is part of the expectation: the layer's fifteen registers 0 to 28 first, then the
// filter's five, 32 to 36; the numbers in between are not written. As an example of an image, 173
// is 0xAD: destination 13 in the low four bits, internal delay 2 at bit 4, and the pull-up/down
// enable at bit 7.
const Writes DefaultWrites{{0, 173}, {1, 2},   {16, 64}, {17, 0},   {18, 0}, {19, 127}, {20, 127},
                           {21, 19}, {22, 51}, {23, 51}, {24, 130}, {25, 2}, {26, 2},   {27, 2},
                           {28, 64}, {32, 80}, {33, 80}, {34, 5},   {35, 0}, {36, 17}};

TEST(Dvs128Translation, DefaultConfigurationGivesItsTwentyWrites) {
  EXPECT_EQ(writesOf(dvs128::event::dvs128ConfigurationToEvent(Dvs128Configuration{})), DefaultWrites);
}

// One register changed from the defaults: its new image, every other
// register as in the default writes.
struct RegisterCase {
  const char* name;
  std::function<void(Dvs128Configuration&)> change;
  // Pairs of register and full new image. A register that is not in DefaultWrites would be passed
  // over when the expectation is patched, so rows must name registers from that table.
  Writes changed;
};

class RegisterImageTest : public testing::TestWithParam<RegisterCase> {};

// Starts from a copy of the default writes and replaces images in place, which keeps the order and
// the count. An empty list of changes therefore demands exactly the default output.
TEST_P(RegisterImageTest, ChangesOnlyItsRegisters) {
  Dvs128Configuration config;
  GetParam().change(config);
  Writes expected = DefaultWrites;
  for (const auto& [reg, image] : GetParam().changed) {
    for (auto& write : expected) {
      if (write.first == reg) write.second = image;
    }
  }
  EXPECT_EQ(writesOf(dvs128::event::dvs128ConfigurationToEvent(config)), expected);
}

using C = Dvs128Configuration;

// Images are whole bytes, so a row has to include the default bits that share the register.
// Register 1 holds the output delay 2 in its low bits: dropInEvent adds bit 3 and gives 0x0A,
// onlyAsyncIn adds bit 2 and gives 0x06.
INSTANTIATE_TEST_SUITE_P(
    Fields, RegisterImageTest,
    testing::Values(
        RegisterCase{"PullUpDownOff",
                     [](C& c) { c.factoryConfig.dvs.inputBufferPullUpDownEnable = false; },
                     {{0, 0x2D}}},
        RegisterCase{"SlewRate", [](C& c) { c.factoryConfig.dvs.outBufSlewRate = true; }, {{0, 0xED}}},
        RegisterCase{"InternalDelay", [](C& c) { c.factoryConfig.dvs.iiReqBInternalDelay = 1; }, {{0, 0x9D}}},
        RegisterCase{"Destination3", [](C& c) { c.dvsLayer.destination = 3; }, {{0, 0xA3}}},
        RegisterCase{"DropInEvent", [](C& c) { c.dvsLayer.dropInEvent = true; }, {{1, 0x0A}}},
        RegisterCase{"OnlyAsyncIn", [](C& c) { c.dvsLayer.onlyAsyncIn = true; }, {{1, 0x06}}},
        RegisterCase{"OutReqBDelay", [](C& c) { c.factoryConfig.dvs.outReqBDelay = 1; }, {{1, 0x01}}},
        RegisterCase{"PoolingAndMerge",
                     [](C& c) {
                       // Pooling 4 has code 2 and goes to bit 2, pooling 2 has code 1 and goes to
                       // bit 0, which makes 8 + 1 = 9. Merging with both channels on gives image
                       // mode 0, so the default's 0x40 disappears.
                       c.dvsLayer.pooling = {4, 2};
                       c.dvsLayer.merge = true;
                     },
                     {{16, 9}}},
        RegisterCase{"ChannelsOffNoMerge",
                     [](C& c) {
                       // The image mode sits at bit 4 and its bits are the inverted flags. With
                       // merge and both channels off it is 7, hence 0x70; with just the on channel
                       // off it is 6, hence 0x60.
                       c.dvsLayer.onChannel = false;
                       c.dvsLayer.offChannel = false;
                     },
                     {{16, 0x70}}},
        RegisterCase{"OnChannelOff", [](C& c) { c.dvsLayer.onChannel = false; }, {{16, 0x60}}},
        RegisterCase{"PoolingXOnly", [](C& c) { c.dvsLayer.pooling.x = 2; }, {{16, 0x44}}},
        RegisterCase{"PoolingThreeIsCodeZero",
                     [](C& c) {
                       // 3 has no code of its own and falls back to 0, the code of the default
                       // pooling 1, so no register changes. The translation does not refuse it;
                       // reporting such a value is left to validation.
                       c.dvsLayer.pooling = {3, 3};
                     },
                     {}},
        RegisterCase{"Origin",
                     [](C& c) {
                       // The coordinates have a register each, x in 17 and y in 18.
                       c.dvsLayer.origin = {100, 5};
                     },
                     {{17, 100}, {18, 5}}},
        RegisterCase{"Cut",
                     [](C& c) {
                       // The cut is laid out like the origin: x goes to register 19 and y to
                       // register 20.
                       c.dvsLayer.cut = {10, 64};
                     },
                     {{19, 10}, {20, 64}}},
        RegisterCase{"MirrorXAndDiagonal",
                     [](C& c) {
                       // Together the two flags add 0xA0 to the default 0x13, which holds current
                       // control P3 in its low four bits and the sensor event flag at bit 4.
                       // Mirroring in y is the bit between them, 0x40.
                       c.dvsLayer.mirror.x = true;
                       c.dvsLayer.mirrorDiagonal = true;
                     },
                     {{21, 0xB3}}},
        RegisterCase{"MirrorY", [](C& c) { c.dvsLayer.mirror.y = true; }, {{21, 0x53}}},
        RegisterCase{"NoSensorEvents", [](C& c) { c.dvsLayer.passSensorEvents = false; }, {{21, 0x03}}},
        RegisterCase{
            "CurrentControlP3", [](C& c) { c.factoryConfig.dvs.currentControlP3 = 0xF; }, {{21, 0x1F}}},
        RegisterCase{"CurrentControlP4P5",
                     [](C& c) {
                       // P4 is the high half of register 22 and P5 the low half. The two values
                       // differ, so swapped halves would show.
                       c.factoryConfig.dvs.currentControlP4 = 0xA;
                       c.factoryConfig.dvs.currentControlP5 = 0x5;
                     },
                     {{22, 0xA5}}},
        RegisterCase{"CurrentControlP6P7",
                     [](C& c) {
                       // Register 23 follows the same pattern, with P6 in the high half and P7 in
                       // the low one.
                       c.factoryConfig.dvs.currentControlP6 = 0xC;
                       c.factoryConfig.dvs.currentControlP7 = 0x1;
                     },
                     {{23, 0xC1}}},
        RegisterCase{"Startups",
                     [](C& c) {
                       // Startup 1 is bit 7 and on by default, which is why the default image is
                       // 128 + 2 = 130. Turning it off, turning on startup 2 at bit 6 and filling
                       // the six current bits gives 0x40 + 0x3F = 0x7F.
                       c.debugConfig.dvs.sensorEnableStartup1 = false;
                       c.debugConfig.dvs.sensorEnableStartup2 = true;
                       c.factoryConfig.dvs.currentOut1 = 63;
                     },
                     {{24, 0x7F}}},
        RegisterCase{"TestEnable",
                     [](C& c) {
                       // The test enable is bit 6, directly above the six bits of the current:
                       // 0x40 + 1 = 0x41.
                       c.debugConfig.dvs.testEnable = true;
                       c.factoryConfig.dvs.currentOut2 = 1;
                     },
                     {{25, 0x41}}},
        RegisterCase{"TestPulseAndSelect",
                     [](C& c) {
                       // Pulse is bit 7 and select is bit 6: 0x80 + 0x40 + 5 = 0xC5. The next row
                       // sets select alone and so tells the two bits apart.
                       c.debugConfig.dvs.testPulse = true;
                       c.debugConfig.dvs.testSelect = true;
                       c.factoryConfig.dvs.currentOut3 = 5;
                     },
                     {{26, 0xC5}}},
        RegisterCase{"TestSelectOnly", [](C& c) { c.debugConfig.dvs.testSelect = true; }, {{26, 0x42}}},
        RegisterCase{"CurrentOut4", [](C& c) { c.factoryConfig.dvs.currentOut4 = 63; }, {{27, 0x3F}}},
        RegisterCase{
            "SensorConfigTiming", [](C& c) { c.factoryConfig.dvs.sensorConfigTiming = 0xA5; }, {{28, 0xA5}}},
        RegisterCase{"FilterTimings",
                     [](C& c) {
                       // The ready timing takes the two bits above the six of the pulse timing: 2
                       // shifted by 6 is 0x80, plus 63 gives 0xBF.
                       c.factoryConfig.filter.readDataReadyTiming = 2;
                       c.factoryConfig.filter.clkPulseTiming = 63;
                     },
                     {{32, 0xBF}}},
        RegisterCase{"FilterClockAndBypass",
                     [](C& c) {
                       // The clock enable is bit 7 and the bypass bit 6. The bypass is on by
                       // default and has to be turned off here, or the image would be 0xC1.
                       c.factoryConfig.filter.filterClkEnable = true;
                       c.dvsFilter.filterBypass = false;
                       c.factoryConfig.filter.clkSetupTiming = 1;
                     },
                     {{33, 0x81}}},
        RegisterCase{"Threshold", [](C& c) { c.dvsFilter.threashold = 0x1234; }, {{34, 0x34}, {35, 0x12}}},
        // Every field at its widest: each keeps to its own bits.
        RegisterCase{"EveryFieldAtItsWidest",
                     [](C& c) {
                       // Positional, in member order. Register 16 is just 0x0A even with its
                       // settings at their widest: both pooling codes are 2, and merging with both
                       // channels on makes the image mode 0.
                       c.dvsLayer = {15,   true,       true,       {4, 4},       true, true,
                                     true, {127, 127}, {127, 127}, {true, true}, true, true};
                       // The bypass flag, the threshold and the filter size. The threshold fills
                       // registers 34 and 35, low byte in 34.
                       c.dvsFilter = {true, 0xFFFF, {7, 7}};
                       // Starts with the sensor timing, then the five control currents, the four
                       // output currents, the internal delay, two flags and the output delay.
                       // Inserting a member in the struct would shift these values.
                       c.factoryConfig.dvs = {0xFF, 15, 15, 15, 15, 15, 63, 63, 63, 63, 3, true, true, 3};
                       c.factoryConfig.filter = {63, 3, 63, true};
                       c.debugConfig.dvs = {true, true, true, true, true};
                       // With this flag register 36 becomes 0xF7, not 0xFF: bit 3 lies between the
                       // two three-bit sizes and stays clear.
                       c.debugConfig.filter.monitorEnable = true;
                     },
                     {{0, 0xFF},  {1, 0x0F},  {16, 0x0A}, {17, 0x7F}, {18, 0x7F}, {19, 0x7F}, {20, 0x7F},
                      {21, 0xFF}, {22, 0xFF}, {23, 0xFF}, {24, 0xFF}, {25, 0x7F}, {26, 0xFF}, {27, 0x3F},
                      {28, 0xFF}, {32, 0xFF}, {33, 0xFF}, {34, 0xFF}, {35, 0xFF}, {36, 0xF7}}},
        RegisterCase{"FilterSizeAndMonitor",
                     [](C& c) {
                       // Size x is at bit 0, size y at bit 4 and the monitor flag at bit 7: 5 +
                       // 0x60 + 0x80 = 0xE5.
                       c.dvsFilter.filterSize = {5, 6};
                       c.debugConfig.filter.monitorEnable = true;
                     },
                     {{36, 0xE5}}}),
    [](const testing::TestParamInfo<RegisterCase>& info) { return std::string(info.param.name); });

// Each field narrower than its member at its widest gives its register's
// image; one more would reach a neighbouring field and is refused.
struct RegisterFieldLimitCase {
  const char* name;
  // Writes one field of the configuration; the test calls it twice, first with the widest value
  // and then with the one above it.
  std::function<void(Dvs128Configuration&, std::uint8_t)> set;
  // Has to stay below 255: the test adds one and converts back to a byte, so 255 would wrap to 0
  // and be accepted.
  std::uint8_t widest;
  int reg;
  // The complete image of the register with the field at its widest and its other fields at their
  // defaults.
  int image;
  const char* refusal;
};

class RegisterFieldLimitTest : public testing::TestWithParam<RegisterFieldLimitCase> {};

// The first half shows that the limit itself is still usable and that the field keeps to its own
// bits; the second that the next value stops the translation with an exception instead of being
// masked.
TEST_P(RegisterFieldLimitTest, WidestIsWrittenOneMoreIsRefused) {
  const RegisterFieldLimitCase& field = GetParam();
  Dvs128Configuration config;
  field.set(config, field.widest);
  Writes expected = DefaultWrites;
  for (auto& write : expected) {
    if (write.first == field.reg) write.second = field.image;
  }
  EXPECT_EQ(writesOf(dvs128::event::dvs128ConfigurationToEvent(config)), expected);

  // The same configuration is used again, so the field under test is the sole one that differs
  // from the defaults.
  field.set(config, static_cast<std::uint8_t>(field.widest + 1));
  try {
    dvs128::event::dvs128ConfigurationToEvent(config);
    // Reached when the translation returned normally. Another exception type would not be caught
    // below and would fail the test too.
    FAIL() << "translated";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), field.refusal);
  }
}

using V = std::uint8_t;

// The limits here are those of the register bits, which can be looser than validation: destination
// 15 is encoded although validation does not accept it. To work out an image, replace the field's
// bits in the default: 0xAD with destination 15 is 0xAF, with internal delay 3 it is 0xBD, and
// ready timing 3 above the default pulse timing 16 is 0xC0 + 0x10 = 0xD0.
INSTANTIATE_TEST_SUITE_P(
    Fields, RegisterFieldLimitTest,
    testing::Values(
        RegisterFieldLimitCase{"Destination", [](C& c, V v) { c.dvsLayer.destination = v; }, 15, 0, 0xAF,
                               "DvsLayerConfig destination 16 does not fit in the 4 bits of register 0"},
        RegisterFieldLimitCase{
            "InternalDelay", [](C& c, V v) { c.factoryConfig.dvs.iiReqBInternalDelay = v; }, 3, 0, 0xBD,
            "DvsCoreFactoryConfig iiReqBInternalDelay 4 does not fit in the 2 bits of register 0"},
        RegisterFieldLimitCase{
            "OutReqBDelay", [](C& c, V v) { c.factoryConfig.dvs.outReqBDelay = v; }, 3, 1, 0x03,
            "DvsCoreFactoryConfig outReqBDelay 4 does not fit in the 2 bits of register 1"},
        RegisterFieldLimitCase{"OriginX", [](C& c, V v) { c.dvsLayer.origin.x = v; }, 127, 17, 0x7F,
                               "DvsLayerConfig origin.x 128 does not fit in the 7 bits of register 17"},
        RegisterFieldLimitCase{"OriginY", [](C& c, V v) { c.dvsLayer.origin.y = v; }, 127, 18, 0x7F,
                               "DvsLayerConfig origin.y 128 does not fit in the 7 bits of register 18"},
        RegisterFieldLimitCase{"CutX", [](C& c, V v) { c.dvsLayer.cut.x = v; }, 127, 19, 0x7F,
                               "DvsLayerConfig cut.x 128 does not fit in the 7 bits of register 19"},
        RegisterFieldLimitCase{"CutY", [](C& c, V v) { c.dvsLayer.cut.y = v; }, 127, 20, 0x7F,
                               "DvsLayerConfig cut.y 128 does not fit in the 7 bits of register 20"},
        RegisterFieldLimitCase{
            "CurrentControlP3", [](C& c, V v) { c.factoryConfig.dvs.currentControlP3 = v; }, 15, 21, 0x1F,
            "DvsCoreFactoryConfig currentControlP3 16 does not fit in the 4 bits of register 21"},
        RegisterFieldLimitCase{
            "CurrentControlP4", [](C& c, V v) { c.factoryConfig.dvs.currentControlP4 = v; }, 15, 22, 0xF3,
            "DvsCoreFactoryConfig currentControlP4 16 does not fit in the 4 bits of register 22"},
        RegisterFieldLimitCase{
            "CurrentControlP5", [](C& c, V v) { c.factoryConfig.dvs.currentControlP5 = v; }, 15, 22, 0x3F,
            "DvsCoreFactoryConfig currentControlP5 16 does not fit in the 4 bits of register 22"},
        RegisterFieldLimitCase{
            "CurrentControlP6", [](C& c, V v) { c.factoryConfig.dvs.currentControlP6 = v; }, 15, 23, 0xF3,
            "DvsCoreFactoryConfig currentControlP6 16 does not fit in the 4 bits of register 23"},
        RegisterFieldLimitCase{
            "CurrentControlP7", [](C& c, V v) { c.factoryConfig.dvs.currentControlP7 = v; }, 15, 23, 0x3F,
            "DvsCoreFactoryConfig currentControlP7 16 does not fit in the 4 bits of register 23"},
        RegisterFieldLimitCase{
            "CurrentOut1", [](C& c, V v) { c.factoryConfig.dvs.currentOut1 = v; }, 63, 24, 0xBF,
            "DvsCoreFactoryConfig currentOut1 64 does not fit in the 6 bits of register 24"},
        RegisterFieldLimitCase{
            "CurrentOut2", [](C& c, V v) { c.factoryConfig.dvs.currentOut2 = v; }, 63, 25, 0x3F,
            "DvsCoreFactoryConfig currentOut2 64 does not fit in the 6 bits of register 25"},
        RegisterFieldLimitCase{
            "CurrentOut3", [](C& c, V v) { c.factoryConfig.dvs.currentOut3 = v; }, 63, 26, 0x3F,
            "DvsCoreFactoryConfig currentOut3 64 does not fit in the 6 bits of register 26"},
        RegisterFieldLimitCase{
            "CurrentOut4", [](C& c, V v) { c.factoryConfig.dvs.currentOut4 = v; }, 63, 27, 0x3F,
            "DvsCoreFactoryConfig currentOut4 64 does not fit in the 6 bits of register 27"},
        RegisterFieldLimitCase{
            "ClkPulseTiming", [](C& c, V v) { c.factoryConfig.filter.clkPulseTiming = v; }, 63, 32, 0x7F,
            "DvsFilterFactoryConfig clkPulseTiming 64 does not fit in the 6 bits of register 32"},
        RegisterFieldLimitCase{
            "ReadDataReadyTiming", [](C& c, V v) { c.factoryConfig.filter.readDataReadyTiming = v; }, 3, 32,
            0xD0, "DvsFilterFactoryConfig readDataReadyTiming 4 does not fit in the 2 bits of register 32"},
        RegisterFieldLimitCase{
            "ClkSetupTiming", [](C& c, V v) { c.factoryConfig.filter.clkSetupTiming = v; }, 63, 33, 0x7F,
            "DvsFilterFactoryConfig clkSetupTiming 64 does not fit in the 6 bits of register 33"},
        RegisterFieldLimitCase{"FilterSizeX", [](C& c, V v) { c.dvsFilter.filterSize.x = v; }, 7, 36, 0x17,
                               "DvsFilterConfig filterSize.x 8 does not fit in the 3 bits of register 36"},
        RegisterFieldLimitCase{"FilterSizeY", [](C& c, V v) { c.dvsFilter.filterSize.y = v; }, 7, 36, 0x71,
                               "DvsFilterConfig filterSize.y 8 does not fit in the 3 bits of register 36"}),
    [](const testing::TestParamInfo<RegisterFieldLimitCase>& info) { return std::string(info.param.name); });

// A refused field leaves what the vector held as it was: no register of its
// block is appended.
TEST(Dvs128Translation, ARefusedFieldAppendsNothing) {
  // One event of another kind already in the vector makes both a lost element and an added one
  // visible.
  const std::vector<InputEvent> held{dvs128::event::ReadRegisterValue{7}};
  Dvs128Configuration config;
  // 200 needs eight bits and register 20 has room for seven. Lower-numbered registers of the block
  // are fine, so an implementation that appended while it was still checking would leave them
  // behind.
  config.dvsLayer.cut.y = 200;
  std::vector<InputEvent> events = held;
  EXPECT_THROW(dvs128::event::dvsLayerConfigToEvent(config.dvsLayer, config.factoryConfig.dvs,
                                                    config.debugConfig.dvs, events),
               std::invalid_argument);
  EXPECT_EQ(events, held);
  // The filter size belongs to register 36, the last one of the filter block, so the four
  // registers before it would be the ones left over.
  config.dvsFilter.filterSize.y = 255;
  EXPECT_THROW(dvs128::event::dvsFilterConfigToEvent(config.dvsFilter, config.factoryConfig.filter,
                                                     config.debugConfig.filter, events),
               std::invalid_argument);
  // The vector is still in its first state after two refusals, so a caller can correct the setting
  // and go on with the same vector.
  EXPECT_EQ(events, held);
}

// Calls the two block functions one after the other. Together they give what the
// whole-configuration call gives, provided the layer comes before the filter.
TEST(Dvs128Translation, AppendsAfterWhatTheVectorHeld) {
  std::vector<InputEvent> events{dvs128::event::ReadRegisterValue{7}};
  const Dvs128Configuration config;
  dvs128::event::dvsLayerConfigToEvent(config.dvsLayer, config.factoryConfig.dvs, config.debugConfig.dvs,
                                       events);
  dvs128::event::dvsFilterConfigToEvent(config.dvsFilter, config.factoryConfig.filter,
                                        config.debugConfig.filter, events);
  // One held event plus fifteen layer writes and five filter writes. ASSERT ends the test on a
  // wrong size, before the element access and the iterator arithmetic below.
  ASSERT_EQ(events.size(), 21u);
  EXPECT_EQ(events[0], InputEvent(dvs128::event::ReadRegisterValue{7}));
  // Skips the held event, which is not a register write and would make writesOf throw.
  EXPECT_EQ(writesOf({events.begin() + 1, events.end()}), DefaultWrites);
}

TEST(Dvs128Translation, PoolingCodesAndImageMode) {
  using dvs128::registers::interpretImageMode;
  using dvs128::registers::translateDVSPooling;
  // Codes exist for 1, 2 and 4, namely 0, 1 and 2; other values give 0, the same as no pooling.
  EXPECT_EQ(translateDVSPooling(1), 0);
  EXPECT_EQ(translateDVSPooling(2), 1);
  EXPECT_EQ(translateDVSPooling(3), 0);
  EXPECT_EQ(translateDVSPooling(4), 2);
  EXPECT_EQ(translateDVSPooling(8), 0);
  // Here the low 32 bits are 2. The result 0 shows that the argument is compared at full width;
  // cut down to 32 bits it would give 1.
  EXPECT_EQ(translateDVSPooling(0x100000002), 0);
  // The arguments are merge, on channel and off channel, and each one that is false sets a bit: 4
  // for merge, 2 for the on channel, 1 for the off channel. All false is therefore 7 and all true
  // is 0.
  EXPECT_EQ(interpretImageMode(false, false, false), 7);
  EXPECT_EQ(interpretImageMode(true, true, true), 0);
  EXPECT_EQ(interpretImageMode(true, false, true), 2);
  // This is the default layer's combination, no merge with both channels on; 4 shifted by 4 is the
  // 64 in register 16 of the default writes.
  EXPECT_EQ(interpretImageMode(false, true, true), 4);
  EXPECT_EQ(interpretImageMode(true, true, false), 1);
}

}  // namespace
