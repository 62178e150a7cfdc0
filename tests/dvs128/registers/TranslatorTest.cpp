// The translation of a dvs128 configuration into register writes, checked
// against the register image table and its worked examples.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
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

Writes writesOf(const std::vector<InputEvent>& events) {
  Writes writes;
  for (const auto& event : events) {
    const auto& write = std::get<WriteRegisterValue>(event);
    writes.emplace_back(write.index, write.data);
  }
  return writes;
}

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
  Writes changed;
};

class RegisterImageTest : public testing::TestWithParam<RegisterCase> {};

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

INSTANTIATE_TEST_SUITE_P(
    Fields, RegisterImageTest,
    testing::Values(
        RegisterCase{"PullUpDownOff",
                     [](C& c) { c.factoryConfig.dvs.inputBufferPullUpDownEnable = false; },
                     {{0, 0x2D}}},
        RegisterCase{"SlewRate", [](C& c) { c.factoryConfig.dvs.outBufSlewRate = true; }, {{0, 0xED}}},
        RegisterCase{"InternalDelay", [](C& c) { c.factoryConfig.dvs.iiReqBInternalDelay = 1; }, {{0, 0x9D}}},
        RegisterCase{"DestinationCut", [](C& c) { c.dvsLayer.destination = 29; }, {{0, 0xAD}}},
        RegisterCase{"Destination3", [](C& c) { c.dvsLayer.destination = 3; }, {{0, 0xA3}}},
        RegisterCase{"DropInEvent", [](C& c) { c.dvsLayer.dropInEvent = true; }, {{1, 0x0A}}},
        RegisterCase{"OnlyAsyncIn", [](C& c) { c.dvsLayer.onlyAsyncIn = true; }, {{1, 0x06}}},
        RegisterCase{"OutReqBDelay", [](C& c) { c.factoryConfig.dvs.outReqBDelay = 1; }, {{1, 0x01}}},
        RegisterCase{"PoolingAndMerge",
                     [](C& c) {
                       c.dvsLayer.pooling = {4, 2};
                       c.dvsLayer.merge = true;
                     },
                     {{16, 9}}},
        RegisterCase{"ChannelsOffNoMerge",
                     [](C& c) {
                       c.dvsLayer.onChannel = false;
                       c.dvsLayer.offChannel = false;
                     },
                     {{16, 0x70}}},
        RegisterCase{"OnChannelOff", [](C& c) { c.dvsLayer.onChannel = false; }, {{16, 0x60}}},
        RegisterCase{"PoolingXOnly", [](C& c) { c.dvsLayer.pooling.x = 2; }, {{16, 0x44}}},
        RegisterCase{"PoolingThreeIsCodeZero",
                     [](C& c) {
                       c.dvsLayer.pooling = {3, 3};
                     },
                     {}},
        RegisterCase{"Origin",
                     [](C& c) {
                       c.dvsLayer.origin = {200, 5};
                     },
                     {{17, 72}, {18, 5}}},
        RegisterCase{"Cut",
                     [](C& c) {
                       c.dvsLayer.cut = {10, 255};
                     },
                     {{19, 10}, {20, 127}}},
        RegisterCase{"MirrorXAndDiagonal",
                     [](C& c) {
                       c.dvsLayer.mirror.x = true;
                       c.dvsLayer.mirrorDiagonal = true;
                     },
                     {{21, 0xB3}}},
        RegisterCase{"MirrorY", [](C& c) { c.dvsLayer.mirror.y = true; }, {{21, 0x53}}},
        RegisterCase{"NoSensorEvents", [](C& c) { c.dvsLayer.passSensorEvents = false; }, {{21, 0x03}}},
        RegisterCase{
            "CurrentControlP3", [](C& c) { c.factoryConfig.dvs.currentControlP3 = 0x1F; }, {{21, 0x1F}}},
        RegisterCase{"CurrentControlP4P5",
                     [](C& c) {
                       c.factoryConfig.dvs.currentControlP4 = 0xA;
                       c.factoryConfig.dvs.currentControlP5 = 0x5;
                     },
                     {{22, 0xA5}}},
        RegisterCase{"CurrentControlP6P7",
                     [](C& c) {
                       c.factoryConfig.dvs.currentControlP6 = 0xC;
                       c.factoryConfig.dvs.currentControlP7 = 0x1;
                     },
                     {{23, 0xC1}}},
        RegisterCase{"Startups",
                     [](C& c) {
                       c.debugConfig.dvs.sensorEnableStartup1 = false;
                       c.debugConfig.dvs.sensorEnableStartup2 = true;
                       c.factoryConfig.dvs.currentOut1 = 63;
                     },
                     {{24, 0x7F}}},
        RegisterCase{"TestEnable",
                     [](C& c) {
                       c.debugConfig.dvs.testEnable = true;
                       c.factoryConfig.dvs.currentOut2 = 0x41;
                     },
                     {{25, 0x41}}},
        RegisterCase{"TestPulseAndSelect",
                     [](C& c) {
                       c.debugConfig.dvs.testPulse = true;
                       c.debugConfig.dvs.testSelect = true;
                       c.factoryConfig.dvs.currentOut3 = 5;
                     },
                     {{26, 0xC5}}},
        RegisterCase{"TestSelectOnly", [](C& c) { c.debugConfig.dvs.testSelect = true; }, {{26, 0x42}}},
        RegisterCase{"CurrentOut4", [](C& c) { c.factoryConfig.dvs.currentOut4 = 0xFF; }, {{27, 0x3F}}},
        RegisterCase{
            "SensorConfigTiming", [](C& c) { c.factoryConfig.dvs.sensorConfigTiming = 0xA5; }, {{28, 0xA5}}},
        RegisterCase{"FilterTimings",
                     [](C& c) {
                       c.factoryConfig.filter.readDataReadyTiming = 2;
                       c.factoryConfig.filter.clkPulseTiming = 0x7F;
                     },
                     {{32, 0xBF}}},
        RegisterCase{"FilterClockAndBypass",
                     [](C& c) {
                       c.factoryConfig.filter.filterClkEnable = true;
                       c.dvsFilter.filterBypass = false;
                       c.factoryConfig.filter.clkSetupTiming = 0x41;
                     },
                     {{33, 0x81}}},
        RegisterCase{"Threshold", [](C& c) { c.dvsFilter.threashold = 0x1234; }, {{34, 0x34}, {35, 0x12}}},
        // Every field at its widest: each keeps to its own bits.
        RegisterCase{"EveryFieldAllOnes",
                     [](C& c) {
                       c.dvsLayer = {0xFF, true,         true,         {4, 4},       true, true,
                                     true, {0xFF, 0xFF}, {0xFF, 0xFF}, {true, true}, true, true};
                       c.dvsFilter = {true, 0xFFFF, {0xFF, 0xFF}};
                       c.factoryConfig.dvs = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF, true, true, 0xFF};
                       c.factoryConfig.filter = {0xFF, 0xFF, 0xFF, true};
                       c.debugConfig.dvs = {true, true, true, true, true};
                       c.debugConfig.filter.monitorEnable = true;
                     },
                     {{0, 0xFF},  {1, 0x0F},  {16, 0x0A}, {17, 0x7F}, {18, 0x7F}, {19, 0x7F}, {20, 0x7F},
                      {21, 0xFF}, {22, 0xFF}, {23, 0xFF}, {24, 0xFF}, {25, 0x7F}, {26, 0xFF}, {27, 0x3F},
                      {28, 0xFF}, {32, 0xFF}, {33, 0xFF}, {34, 0xFF}, {35, 0xFF}, {36, 0xF7}}},
        // Every field one past its width, every flag clear: nothing reaches
        // a neighbour.
        RegisterCase{
            "EveryFieldOnePastItsWidth",
            [](C& c) {
              c.dvsLayer = {16,    false,      false,      {1, 1},         false, false,
                            false, {128, 128}, {128, 128}, {false, false}, false, false};
              c.dvsFilter = {false, 0, {8, 8}};
              c.factoryConfig.dvs = {0, 16, 16, 16, 16, 16, 64, 64, 64, 64, 4, false, false, 4};
              c.factoryConfig.filter = {64, 4, 64, false};
              c.debugConfig.dvs = {false, false, false, false, false};
            },
            {{0, 0},  {1, 0},  {16, 0x70}, {17, 0}, {18, 0}, {19, 0}, {20, 0}, {21, 0}, {22, 0}, {23, 0},
             {24, 0}, {25, 0}, {26, 0},    {27, 0}, {28, 0}, {32, 0}, {33, 0}, {34, 0}, {35, 0}, {36, 0}}},
        RegisterCase{"FilterSizeAndMonitor",
                     [](C& c) {
                       c.dvsFilter.filterSize = {5, 0xE};
                       c.debugConfig.filter.monitorEnable = true;
                     },
                     {{36, 0xE5}}}),
    [](const testing::TestParamInfo<RegisterCase>& info) { return std::string(info.param.name); });

TEST(Dvs128Translation, AppendsAfterWhatTheVectorHeld) {
  std::vector<InputEvent> events{dvs128::event::ReadRegisterValue{7}};
  const Dvs128Configuration config;
  dvs128::event::dvsLayerConfigToEvent(config.dvsLayer, config.factoryConfig.dvs, config.debugConfig.dvs,
                                       events);
  dvs128::event::dvsFilterConfigToEvent(config.dvsFilter, config.factoryConfig.filter,
                                        config.debugConfig.filter, events);
  ASSERT_EQ(events.size(), 21u);
  EXPECT_EQ(events[0], InputEvent(dvs128::event::ReadRegisterValue{7}));
  EXPECT_EQ(writesOf({events.begin() + 1, events.end()}), DefaultWrites);
}

TEST(Dvs128Translation, PoolingCodesAndImageMode) {
  using dvs128::registers::interpretImageMode;
  using dvs128::registers::translateDVSPooling;
  EXPECT_EQ(translateDVSPooling(1), 0);
  EXPECT_EQ(translateDVSPooling(2), 1);
  EXPECT_EQ(translateDVSPooling(3), 0);
  EXPECT_EQ(translateDVSPooling(4), 2);
  EXPECT_EQ(translateDVSPooling(8), 0);
  EXPECT_EQ(translateDVSPooling(0x100000002), 0);
  EXPECT_EQ(interpretImageMode(false, false, false), 7);
  EXPECT_EQ(interpretImageMode(true, true, true), 0);
  EXPECT_EQ(interpretImageMode(true, false, true), 2);
  EXPECT_EQ(interpretImageMode(false, true, true), 4);
  EXPECT_EQ(interpretImageMode(true, true, false), 1);
}

}  // namespace
