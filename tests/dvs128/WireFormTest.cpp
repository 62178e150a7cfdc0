// The binary form of dvs128 configurations and event batches as they travel in
// call arguments, results and member reads and writes; golden bytes written
// out from the layout tables.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "dvs128/configuration/Dvs128Configuration.h"
#include "dvs128/event/Events.h"
#include "ruvex/Serialization.h"
#include "support/BinaryForm.h"
#include "support/Hex.h"
#include "util/Vec2Archive.h"

using testsupport::hex;

namespace {

using dvs128::configuration::Dvs128Configuration;
using namespace dvs128::event;

// Serializes configurations and event batches and compares the result with bytes written out by
// hand, then reads such bytes back. A configuration is 45 bytes without padding: the layer at
// offsets 0 to 15, factory settings at 16 to 33, debug settings at 34 to 39 and the filter at 40
// to 44. A batch is an eight-byte count followed by events, each a four-byte alternative index and
// its packed fields, low byte first. The last tests of each kind feed in damaged input and expect
// an exception.
const char* const DefaultConfigurationBytes =
    "0d 00 00 01 01 00 01 01 00 00 7f 7f 00 00 00 01 40 03 03 03 03 03 02 02 02 02 02 00 01 02 10 01 10 00 "
    "00 00 "
    "00 01 00 00 01 05 00 01 01";

TEST(Dvs128WireForm, DefaultConfigurationIsItsFortyFiveBytes) {
  EXPECT_EQ(ruvex::serializeToBuffer(Dvs128Configuration{}), hex(DefaultConfigurationBytes));
  const auto read = testsupport::fromBinaryForm<Dvs128Configuration>(hex(DefaultConfigurationBytes));
  // The value read is serialized again instead of being compared with ==, because equality of
  // configurations leaves out the factory and debug settings.
  EXPECT_EQ(ruvex::serializeToBuffer(read), hex(DefaultConfigurationBytes));
}

// Members of different sub-records are changed together, so one written at a wrong offset shows up
// in the bytes.
TEST(Dvs128WireForm, MembersGoInReflectionOrder) {
  Dvs128Configuration config;
  config.dvsLayer.mirror.y = true;                     // offset 13
  config.factoryConfig.dvs.currentOut4 = 0x21;         // offset 25
  config.factoryConfig.filter.filterClkEnable = true;  // offset 33
  config.debugConfig.dvs.sensorEnableStartup2 = true;  // offset 38
  config.debugConfig.filter.monitorEnable = true;      // offset 39
  // The low byte goes first: 0x1234 is written as 34 12.
  config.dvsFilter.threashold = 0x1234;                // offsets 41 and 42
  config.dvsFilter.filterSize = {6, 7};                // offsets 43 and 44
  EXPECT_EQ(
      ruvex::serializeToBuffer(config),
      hex("0d 00 00 01 01 00 01 01 00 00 7f 7f 00 01 00 01 40 03 03 03 03 03 02 02 02 21 02 00 01 02 10 01 "
          "10 01 00 00 00 01 01 01 01 34 12 06 07"));
  const auto read = testsupport::fromBinaryForm<Dvs128Configuration>(ruvex::serializeToBuffer(config));
  // These two members are checked by themselves because the == below would hold even if they were
  // lost.
  EXPECT_EQ(read.factoryConfig.filter.filterClkEnable, true);
  EXPECT_EQ(read.debugConfig.filter.monitorEnable, true);
  EXPECT_TRUE(read == config);
}

// The sizes 16, 18 and 6 plus the filter's 5 bytes add up to the 45 of the whole.
TEST(Dvs128WireForm, SubRecordsHaveTheirSizes) {
  EXPECT_EQ(ruvex::serializeToBuffer(dvs128::configuration::DvsLayerConfig{}).size(), 16u);
  EXPECT_EQ(ruvex::serializeToBuffer(dvs128::configuration::FactoryConfig{}).size(), 18u);
  EXPECT_EQ(ruvex::serializeToBuffer(dvs128::configuration::DebugConfig{}).size(), 6u);
  EXPECT_EQ(ruvex::serializeToBuffer(dvs128::configuration::DvsFilterConfig{true, 0x1234, {1, 1}}),
            hex("01 34 12 01 01"));
}

TEST(Dvs128WireForm, ShortLayerFailsWithTheReadError) {
  auto bytes = hex(DefaultConfigurationBytes);
  // The layer needs 16 bytes, so the read of its last one-byte member finds nothing left.
  bytes.resize(15);
  try {
    testsupport::fromBinaryForm<dvs128::configuration::DvsLayerConfig>(bytes);
    ADD_FAILURE();
  } catch (const std::exception& error) {
    // Just this fragment is required; the exception may carry more text around it.
    EXPECT_NE(std::string(error.what()).find("Failed to read 1 bytes from input stream! Read 0"),
              std::string::npos)
        << error.what();
  }
}

TEST(Dvs128WireForm, EventBatchesCarryAlternativeIndices) {
  // The alternatives appear in index order, 0 to 5. The data 0x0193 is wider than the 8 bits a
  // register word takes, yet travels whole as 93 01, since the wire form keeps 16 bits.
  const std::vector<InputEvent> input{WriteRegisterValue{21, 0x0193}, ReadRegisterValue{33},
                                      KillSensorPixel{5, 3},          ResetSensorPixel{6, 7},
                                      WriteFilterValue{1000, 2, 1},   ReadFilterValue{2, 1}};
  EXPECT_EQ(ruvex::serializeToBuffer(input), hex("06 00 00 00 00 00 00 00"
                                                 "00 00 00 00 15 93 01"
                                                 "01 00 00 00 21"
                                                 "02 00 00 00 05 03"
                                                 "03 00 00 00 06 07"
                                                 "04 00 00 00 e8 03 02 01"
                                                 "05 00 00 00 02 01"));
  // Worked values: 123456 is 0x1E240 and becomes 40 e2 01 00, and the counter 300 is 0x012C and
  // becomes 2c 01.
  const std::vector<OutputEvent> output{DvsEvent{13, true, 100, 27, 123456}, FilterValueCurrent{300, 9, 8},
                                        FilterValuePrevious{1, 2, 3}, RegisterValue{21, 147}};
  const auto bytes = ruvex::serializeToBuffer(output);
  EXPECT_EQ(bytes, hex("04 00 00 00 00 00 00 00"
                       "00 00 00 00 0d 01 64 1b 40 e2 01 00"
                       "01 00 00 00 2c 01 09 08"
                       "02 00 00 00 01 00 02 03"
                       "03 00 00 00 15 93 00"));
  EXPECT_EQ(testsupport::fromBinaryForm<std::vector<OutputEvent>>(bytes), output);
}

TEST(Dvs128WireForm, AnAlternativeIndexPastTheLastIsRefused) {
  // The batch announces one event with index 6, while the input alternatives end at 5. Two payload
  // bytes follow, so the input does not simply end after the index.
  EXPECT_THROW(
      testsupport::fromBinaryForm<std::vector<InputEvent>>(hex("01 00 00 00 00 00 00 00 06 00 00 00 01 02")),
      std::exception);
}

}  // namespace
