/*
 * Checks three I2C drivers by what they put on a bus and by what they make of replies. A
 * RecordingBus logs writes and read requests in order; no data comes back through it. Answers are
 * instead built by reply and placed in a driver's reply queue, where read decodes them with the
 * help of the tag that was issued with the request. Request and answer therefore meet through the
 * tag, which carries the input, register or kind of measurement. Further cases cover values too
 * wide for their bit fields and calibrations that cannot be programmed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <variant>

#include "plexa/Ads1119.h"
#include "plexa/Dac7678.h"
#include "plexa/Ina226.h"
#include "plexa/PacketTestSupport.h"

namespace plexa {
namespace {

namespace ads = adc::ads1119;
namespace ina = monitor::ina226;
using dac::dac7678::Dac7678;

// One operation on the bus as a driver issued it.
struct I2cOp {
  int address;
  std::vector<std::uint8_t> written;  // a write, or
  // Stays -1 for a write, which keeps a write from comparing equal to a read request even when
  // both carry no bytes.
  int count = -1;                     // a read request of `count` bytes with `tag`
  int tag = 0;
  bool operator==(const I2cOp&) const = default;
};

std::ostream& operator<<(std::ostream& out, const I2cOp& op) {
  out << "{" << op.address << ", [";
  for (int byte : op.written) out << std::hex << byte << ' ';
  return out << std::dec << "], " << op.count << ", " << op.tag << "}";
}

I2cOp writeOp(int address, std::vector<std::uint8_t> bytes) { return {address, std::move(bytes)}; }
I2cOp readOp(int address, int count, int tag) { return {address, {}, count, tag}; }

// Logs bus operations in the order a driver issues them, so a test can check sequences such as a
// register number written ahead of its read. issueRead returns nothing: a driver gets its data
// through its reply queue.
class RecordingBus : public MasterSlaveInterface {
 public:
  void write(int address, const std::vector<std::uint8_t>& data) override {
    ops.push_back(writeOp(address, data));
  }
  void issueRead(int address, int count, int tag) override { ops.push_back(readOp(address, count, tag)); }
  std::vector<I2cOp> ops;
};

struct TrafficCase {
  const char* name;
  std::function<void(RecordingBus&)> run;
  std::vector<I2cOp> expected;
};

class PlexaI2cDriverTraffic : public testing::TestWithParam<TrafficCase> {};

TEST_P(PlexaI2cDriverTraffic, SendsTheDataSheetCommands) {
  RecordingBus bus;
  GetParam().run(bus);
  EXPECT_EQ(bus.ops, GetParam().expected);
}

// A Dac7678 channel write is a command byte, operation in the high half and channel in the low,
// then the 12-bit code shifted left by 4: writing 4095 to channel 2 gives 0x32, 0xFF, 0xF0. For
// Ina226Calibrate the step is 3.2768 / 32768 = 0.0001 A, and 0.00512 / (0.0001 * 0.01) = 5120 =
// 0x1400 goes to register 5.
INSTANTIATE_TEST_SUITE_P(
    Commands, PlexaI2cDriverTraffic,
    testing::Values(
        TrafficCase{"Ads1119Configure",
                    [](RecordingBus& bus) {
                      // The register byte from the low bit up: true gives 0x01, false 0, 2 << 2
                      // gives 0x08, true gives 0x10 and 5 << 5 gives 0xA0, together 0xB9. The 0x40
                      // before it is the write command, which merely happens to equal the bus
                      // address here.
                      ads::Ads1119(0x40, bus).configure({true, false, 2, true, 5});
                    },
                    {writeOp(0x40, {0x40, 0xB9})}},
        TrafficCase{"Ads1119ChannelPairSelectsTheMux",
                    [](RecordingBus& bus) {
                      // Inputs 1 and 2 as a pair are mux code 2, placed at bits 5 to 7: 2 << 5 =
                      // 0x40.
                      ads::Ads1119(0x40, bus).setChannelConfiguration({1, 2, false, false});
                    },
                    {writeOp(0x40, {0x40, 0x40})}},
        TrafficCase{"Ads1119ReadDataAfterReset",
                    [](RecordingBus& bus) {
                      ads::Ads1119 adc(0x4E, bus);
                      // Input code 6 is set first so that the effect of the reset shows: the read
                      // that follows is tagged 0x0010, with input 0 in the high byte, where a kept
                      // configuration would give 0x0610.
                      adc.configure({false, false, 0, false, 6});
                      adc.reset();
                      adc.issueReadData();
                    },
                    {writeOp(0x4E, {0x40, 0xC0}), writeOp(0x4E, {0x06}), writeOp(0x4E, {0x10}),
                     readOp(0x4E, 2, 0x0010)}},
        TrafficCase{"Ads1119ReadRegisterOne",
                    [](RecordingBus& bus) { ads::Ads1119(0x4F, bus).issueReadRegister(1); },
                    {writeOp(0x4F, {0x24}), readOp(0x4F, 1, 0x120)}},
        TrafficCase{"Ads1119StartAndPowerDown",
                    [](RecordingBus& bus) {
                      ads::Ads1119 adc(0x40, bus);
                      adc.startConversion();
                      adc.powerDown();
                    },
                    {writeOp(0x40, {0x08}), writeOp(0x40, {0x02})}},
        TrafficCase{"Dac7678WriteAndUpdate",
                    [](RecordingBus& bus) { Dac7678(72, bus).writeSingleChannelAndUpdate(2, 4095); },
                    {writeOp(72, {0x32, 0xFF, 0xF0})}},
        TrafficCase{"Dac7678InternalReference",
                    [](RecordingBus& bus) { Dac7678(72, bus).setInternalReferenceEnable(true); },
                    {writeOp(72, {0x80, 0x00, 0x10})}},
        TrafficCase{"Dac7678ChannelCommands",
                    [](RecordingBus& bus) {
                      Dac7678 dac(72, bus);
                      dac.writeChannel(3, 0x1D4);
                      dac.updateChannel(3);
                      // The calls for all channels use channel number 15: 0x3F here, 0x1F and 0x0F
                      // below.
                      dac.writeAllChannelsAndUpdate(1);
                      dac.writeSingleChannelAndUpdateAll(1, 2);
                      dac.updateAllChannels();
                      dac.writeAllChannels(3);
                      dac.reset();
                      dac.issueReadRegister(5);
                    },
                    {writeOp(72, {0x03, 0x1D, 0x40}), writeOp(72, {0x13, 0x00, 0x00}),
                     writeOp(72, {0x3F, 0x00, 0x10}), writeOp(72, {0x21, 0x00, 0x20}),
                     writeOp(72, {0x1F, 0x00, 0x00}), writeOp(72, {0x0F, 0x00, 0x30}),
                     writeOp(72, {0x70, 0x00, 0x00}), readOp(72, 2, 5)}},
        TrafficCase{"Dac7678LowestChannelAndRawRegister",
                    [](RecordingBus& bus) {
                      // Channel 0 leaves the low half of the command byte clear, so the bare
                      // operation codes 0x00, 0x10, 0x30 and 0x20 can be seen. writeRegister sends
                      // its 16-bit value unshifted, 0x0135 as 0x01, 0x35, unlike the calls that
                      // take a code.
                      Dac7678 dac(72, bus);
                      dac.writeChannel(0, 1);
                      dac.updateChannel(0);
                      dac.writeSingleChannelAndUpdate(0, 0);
                      dac.writeSingleChannelAndUpdateAll(0, 0);
                      dac.setInternalReferenceEnable(false);
                      dac.writeRegister(0x90, 0x0135);
                    },
                    {writeOp(72, {0x00, 0x00, 0x10}), writeOp(72, {0x10, 0x00, 0x00}),
                     writeOp(72, {0x30, 0x00, 0x00}), writeOp(72, {0x20, 0x00, 0x00}),
                     writeOp(72, {0x80, 0x00, 0x00}), writeOp(72, {0x90, 0x01, 0x35})}},
        TrafficCase{"Ina226InitialConfiguration",
                    [](RecordingBus& bus) {
                      ina::Ina226 monitor(64, bus);
                      // The initial configuration is 0x0127: mode 7, both conversion times 4 (0x20
                      // and 0x100) and averaging 0.
                      monitor.configure(ina::Configuration{});
                    },
                    {writeOp(64, {0x00, 0x01, 0x27})}},
        TrafficCase{"Ina226PowerCycleAndReset",
                    [](RecordingBus& bus) {
                      ina::Ina226 monitor(65, bus);
                      // Power down clears the three mode bits and keeps the rest, 0x0127 to
                      // 0x0120; power up puts mode 7 back. Reset writes just the top bit.
                      monitor.powerDown();
                      monitor.powerUp();
                      monitor.reset();
                    },
                    {writeOp(65, {0x00, 0x01, 0x20}), writeOp(65, {0x00, 0x01, 0x27}),
                     writeOp(65, {0x00, 0x80, 0x00})}},
        TrafficCase{"Ina226Calibrate",
                    [](RecordingBus& bus) { ina::Ina226(68, bus).calibrate(3.2768, 0.01); },
                    {writeOp(68, {0x05, 0x14, 0x00})}},
        TrafficCase{"Ina226Reads",
                    [](RecordingBus& bus) {
                      ina::Ina226 monitor(64, bus);
                      // Each read writes the register number, then asks for two bytes.
                      // Measurements carry 1 in the tag's low byte and a kind of 0 to 3 above it;
                      // a plain register read carries 0 there and the register number above. Kind
                      // and register are not the same number: current is kind 2 in register 4,
                      // power is kind 3 in register 3.
                      monitor.issueReadShuntVoltage();
                      monitor.issueReadBusVoltage();
                      monitor.issueReadCurrent();
                      monitor.issueReadPower();
                      monitor.issueReadRegister(0xFE);
                    },
                    {writeOp(64, {0x01}), readOp(64, 2, 0x001), writeOp(64, {0x02}), readOp(64, 2, 0x101),
                     writeOp(64, {0x04}), readOp(64, 2, 0x201), writeOp(64, {0x03}), readOp(64, 2, 0x301),
                     writeOp(64, {0xFE}), readOp(64, 2, 0xFE00)}}),
    [](const testing::TestParamInfo<TrafficCase>& info) { return info.param.name; });

// Each operation that takes a channel, code, register or configuration field,
// with the largest value that fits and the first one that does not: the one
// sends its bytes, the other is refused with the field-fit text and sends
// nothing (a channel of 0x41 would otherwise turn 0x30 into the reset 0x71,
// and a code of 4096 would be sent as 0).
struct FieldFitCase {
  const char* name;
  std::function<void(RecordingBus&)> run;
  std::vector<I2cOp> expected;  // what reaches the bus
  const char* refusal = "";     // the refusal's text, empty for none
};

class PlexaI2cDriverFieldFit : public testing::TestWithParam<FieldFitCase> {};

TEST_P(PlexaI2cDriverFieldFit, SendsTheLargestValueAndRefusesTheNext) {
  RecordingBus bus;
  // Stays empty when nothing is thrown, matching the default refusal of the accepting cases.
  // Another exception type is not caught and fails the test.
  std::string refusal;
  try {
    GetParam().run(bus);
  } catch (const std::invalid_argument& error) {
    refusal = error.what();
  }
  EXPECT_EQ(refusal, GetParam().refusal);
  EXPECT_EQ(bus.ops, GetParam().expected);
}

constexpr const char* ChannelSixteen = "Dac7678 channel 16 does not fit in the 4 bits of command";
constexpr const char* Code4096 = "Dac7678 code 4096 does not fit in the 12 bits of value";

// Wraps an operation in a callable that makes its own driver on the case's bus at address 72. The
// operation is captured by value because the callable is kept in the parameter list long after
// this function has returned.
std::function<void(RecordingBus&)> onDac(std::function<void(Dac7678&)> operation) {
  return [operation](RecordingBus& bus) {
    Dac7678 dac(72, bus);
    operation(dac);
  };
}

// Cases sit on either side of a limit: channel 15 with code 4095 is sent, 16 or 4096 is refused.
// Channel 15 is accepted by the single-channel calls and yields the same bytes as the all-channel
// ones, 0x0F, 0xFF, 0xF0 for both WriteChannelLargest and WriteAllChannelsLargest. With both
// arguments too wide the message names the channel, so it is checked first.
INSTANTIATE_TEST_SUITE_P(
    Fields, PlexaI2cDriverFieldFit,
    testing::Values(
        FieldFitCase{"WriteChannelLargest",
                     onDac([](Dac7678& dac) { dac.writeChannel(15, 4095); }),
                     {writeOp(72, {0x0F, 0xFF, 0xF0})}},
        FieldFitCase{"WriteChannelChannel16",
                     onDac([](Dac7678& dac) { dac.writeChannel(16, 0); }),
                     {},
                     ChannelSixteen},
        FieldFitCase{
            "WriteChannelCode4096", onDac([](Dac7678& dac) { dac.writeChannel(1, 4096); }), {}, Code4096},
        FieldFitCase{"WriteChannelBothTooWideNamesTheChannel",
                     onDac([](Dac7678& dac) { dac.writeChannel(255, 65535); }),
                     {},
                     "Dac7678 channel 255 does not fit in the 4 bits of command"},
        FieldFitCase{"WriteAllChannelsLargest",
                     onDac([](Dac7678& dac) { dac.writeAllChannels(4095); }),
                     {writeOp(72, {0x0F, 0xFF, 0xF0})}},
        FieldFitCase{"WriteAllChannelsCode4096",
                     onDac([](Dac7678& dac) { dac.writeAllChannels(4096); }),
                     {},
                     Code4096},
        FieldFitCase{"UpdateChannelLargest",
                     onDac([](Dac7678& dac) { dac.updateChannel(15); }),
                     {writeOp(72, {0x1F, 0x00, 0x00})}},
        FieldFitCase{
            "UpdateChannelChannel16", onDac([](Dac7678& dac) { dac.updateChannel(16); }), {}, ChannelSixteen},
        FieldFitCase{"WriteSingleChannelAndUpdateLargest",
                     onDac([](Dac7678& dac) { dac.writeSingleChannelAndUpdate(15, 4095); }),
                     {writeOp(72, {0x3F, 0xFF, 0xF0})}},
        FieldFitCase{"WriteSingleChannelAndUpdateChannel16",
                     onDac([](Dac7678& dac) { dac.writeSingleChannelAndUpdate(16, 0); }),
                     {},
                     ChannelSixteen},
        FieldFitCase{"WriteSingleChannelAndUpdateChannel0x41",
                     onDac([](Dac7678& dac) { dac.writeSingleChannelAndUpdate(0x41, 5); }),
                     {},
                     "Dac7678 channel 65 does not fit in the 4 bits of command"},
        FieldFitCase{"WriteSingleChannelAndUpdateCode4096",
                     onDac([](Dac7678& dac) { dac.writeSingleChannelAndUpdate(0, 4096); }),
                     {},
                     Code4096},
        FieldFitCase{"WriteAllChannelsAndUpdateLargest",
                     onDac([](Dac7678& dac) { dac.writeAllChannelsAndUpdate(4095); }),
                     {writeOp(72, {0x3F, 0xFF, 0xF0})}},
        FieldFitCase{"WriteAllChannelsAndUpdateCode4096",
                     onDac([](Dac7678& dac) { dac.writeAllChannelsAndUpdate(4096); }),
                     {},
                     Code4096},
        FieldFitCase{"WriteSingleChannelAndUpdateAllLargest",
                     onDac([](Dac7678& dac) { dac.writeSingleChannelAndUpdateAll(15, 4095); }),
                     {writeOp(72, {0x2F, 0xFF, 0xF0})}},
        FieldFitCase{"WriteSingleChannelAndUpdateAllChannel16",
                     onDac([](Dac7678& dac) { dac.writeSingleChannelAndUpdateAll(16, 0); }),
                     {},
                     ChannelSixteen},
        FieldFitCase{"WriteSingleChannelAndUpdateAllCode4096",
                     onDac([](Dac7678& dac) { dac.writeSingleChannelAndUpdateAll(0, 4096); }),
                     {},
                     Code4096},
        FieldFitCase{"Ads1119ReadRegisterOne",
                     [](RecordingBus& bus) { ads::Ads1119(0x40, bus).issueReadRegister(1); },
                     {writeOp(0x40, {0x24}), readOp(0x40, 1, 0x120)}},
        FieldFitCase{"Ads1119ReadRegisterTwo",
                     [](RecordingBus& bus) { ads::Ads1119(0x40, bus).issueReadRegister(2); },
                     {},
                     "Ads1119 register 2 does not fit in the 1 bits of command"},
        FieldFitCase{"Ads1119ConfigureLargest",
                     [](RecordingBus& bus) {
                       // The fields at their largest fill the register byte: 0x01 + 0x02 + 0x0C +
                       // 0x10 + 0xE0 = 0xFF.
                       ads::Ads1119(0x40, bus).configure({true, true, 3, true, 7});
                     },
                     {writeOp(0x40, {0x40, 0xFF})}},
        FieldFitCase{"Ads1119ConfigureDataRate4",
                     [](RecordingBus& bus) {
                       // Two bits hold up to 3; cut to its low bits, 4 would quietly turn into
                       // data rate 0.
                       ads::Ads1119(0x40, bus).configure({false, false, 4, false, 0});
                     },
                     {},
                     "Ads1119 Configuration dataRate 4 does not fit in the 2 bits of register 0"},
        FieldFitCase{"Ads1119ConfigureInputMuxSel8",
                     [](RecordingBus& bus) {
                       ads::Ads1119(0x40, bus).configure({false, false, 0, false, 8});
                     },
                     {},
                     "Ads1119 Configuration inputMuxSel 8 does not fit in the 3 bits of register 0"},
        FieldFitCase{"Ina226ConfigureLargest",
                     [](RecordingBus& bus) {
                       ina::Ina226(64, bus).configure({7, 7, 7, 7});
                     },
                     {writeOp(64, {0x00, 0x0F, 0xFF})}},
        FieldFitCase{"Ina226ConfigureOperatingMode8",
                     [](RecordingBus& bus) {
                       // Here and in the next three cases a single field is 8, one past what 3
                       // bits hold, so the message has to name exactly that field.
                       ina::Ina226(64, bus).configure({8, 0, 0, 0});
                     },
                     {},
                     "Ina226 Configuration operatingMode 8 does not fit in the 3 bits of register 0"},
        FieldFitCase{"Ina226ConfigureShuntConversionTime8",
                     [](RecordingBus& bus) { ina::Ina226(64, bus).configure({0, 8, 0, 0}); },
                     {},
                     "Ina226 Configuration vShuntConversionTime 8 does not fit in the 3 bits of register 0"},
        FieldFitCase{
            "Ina226ConfigureBusConversionTime8",
            [](RecordingBus& bus) {
              ina::Ina226(64, bus).configure({0, 0, 8, 0});
            },
            {},
            "Ina226 Configuration vBusConversionTime 8 does not fit in the 3 bits of register 0"},
        FieldFitCase{
            "Ina226ConfigureAveragingMode8",
            [](RecordingBus& bus) {
              ina::Ina226(64, bus).configure({0, 0, 0, 8});
            },
            {},
            "Ina226 Configuration averagingMode 8 does not fit in the 3 bits of register 0"}),
    [](const testing::TestParamInfo<FieldFitCase>& info) { return info.param.name; });

TEST(PlexaI2cDriverFieldFit, ARefusedConfigurationIsNotStored) {
  RecordingBus bus;
  ads::Ads1119 adc(0x4E, bus);
  // Sends 6 << 5 | 1 << 2 = 0xC4. The refused call after it has data rate 0 and input 9, so a
  // partly stored configuration would show in getCurConfig or in the tag.
  adc.configure({false, false, 1, false, 6});
  EXPECT_THROW(adc.configure({false, false, 0, false, 9}), std::invalid_argument);
  EXPECT_EQ(adc.getCurConfig(), (ads::Configuration{false, false, 1, false, 6}));
  adc.issueReadData();  // the sample is still labelled with input 6
  ina::Ina226 monitor(64, bus);
  // Averaging 9 is the one field that does not fit; had it been stored, its low bits (1) would
  // make the power-down word 0x0320 instead of 0x0120.
  EXPECT_THROW(monitor.configure({7, 4, 4, 9}), std::invalid_argument);
  monitor.powerDown();  // from the initial configuration, not the refused one
  EXPECT_EQ(bus.ops, (std::vector<I2cOp>{writeOp(0x4E, {0x40, 0xC4}), writeOp(0x4E, {0x10}),
                                         readOp(0x4E, 2, 0x0610), writeOp(64, {0x00, 0x01, 0x20})}));
}

// A reply of the I2C master: link id, tag, then the bytes read.
std::unique_ptr<PacketBuffer> reply(std::uint32_t address, std::uint32_t tag,
                                    std::vector<std::uint8_t> data) {
  // Eight leading bytes, low byte first: four for the address, of which the lowest is filled, and
  // four for the tag, of which the lower two are filled. The device data that follows is the other
  // way round, high byte first, so {0x12, 0x34} is 0x1234.
  std::vector<std::uint8_t> payload{
      static_cast<std::uint8_t>(address),  0, 0, 0, static_cast<std::uint8_t>(tag),
      static_cast<std::uint8_t>(tag >> 8), 0, 0};
  payload.insert(payload.end(), data.begin(), data.end());
  // The length minus one goes into the header twice: two data bytes make a payload of 10, so the
  // field is 9 and the header 0x0E094109. The field has one byte, so data can be at most 248 bytes
  // long.
  const auto lengthField = static_cast<std::uint32_t>(payload.size() - 1);
  return test::makePacket(0x0E004100 | lengthField << 16 | lengthField, payload);
}

TEST(PlexaAds1119, RepliesDecodeBySampleOrRegisterTag) {
  RecordingBus bus;
  ads::Ads1119 adc(0x40, bus);
  // The low byte of the tag tells the kind, 0x10 for a sample and 0x20 for a register, and the
  // high byte the input code or register number. Tag 0x0610 is therefore a sample from input code
  // 6, which is channel 3 single ended.
  adc.getReplyQueue().enqueue(reply(0x40, 0x0010, {0x12, 0x34}));
  adc.getReplyQueue().enqueue(reply(0x40, 0x0610, {0xAB, 0xCD}));
  adc.getReplyQueue().enqueue(reply(0x40, 0x0120, {0x5A}));
  adc.getReplyQueue().enqueue(reply(0x40, 0x0110, {0x00, 0x07}));   // selector above the tag's low byte
  adc.getReplyQueue().enqueue(reply(0x40, 0x0030, {0x01, 0x02}));   // unknown tag
  // These would pass if single bits were tested instead of the whole low byte: 0x0090 contains
  // 0x10, and 0x00A0 contains 0x20.
  for (std::uint32_t tag : {0x0011u, 0x0090u, 0x0021u, 0x00A0u}) {  // a known tag with a bit more
    adc.getReplyQueue().enqueue(reply(0x40, tag, {0x01, 0x02}));
  }
  adc.getReplyQueue().enqueue(reply(0x40, 0x0020, {}));      // register reply without its byte
  adc.getReplyQueue().enqueue(reply(0x40, 0x0010, {0x12}));  // sample reply one byte short
  adc.getReplyQueue().enqueue(test::makePacket(0x00034103, {0x40, 0, 0, 0}));  // not a link packet
  const std::vector<ads::OutputEvent> expected{
      ads::Sample{{0, 1, false, false}, 0x1234}, ads::Sample{{3, 1, true, false}, 0xABCD},
      ads::RegisterValue{1, 0x5A}, ads::Sample{{2, 3, false, false}, 0x0007}};
  EXPECT_EQ(adc.read(), expected);
  EXPECT_TRUE(adc.read().empty());
}

TEST(PlexaAds1119, AnInvalidChannelPairIsReportedAndNothingIsSent) {
  RecordingBus bus;
  ads::Ads1119 adc(0x4E, bus);
  testing::internal::CaptureStderr();
  // Inputs 0 and 3 are no pair the mux offers, so there is no code to write; the driver reports on
  // standard error, with the address in hex, and keeps its former configuration.
  adc.setChannelConfiguration({0, 3, false, false});
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "Adc (address: 4e) wrong channel configuration: P channel = 0 , N channel = 3 , Single ended = 0 , "
      "Both to half vdd = 0; Aborting channel configuration!\n");
  EXPECT_TRUE(bus.ops.empty());
  EXPECT_EQ(adc.getCurConfig(), ads::Configuration{});
}

// Each field in its own bits; the translator itself keeps each field's low
// bits (configure refuses wider ones before it is called).
TEST(PlexaAds1119, ConfigurationFieldsHaveTheirOwnBits) {
  // The last row has values that are too wide: data rate 7 keeps 3 (0x0C) and input 15 keeps 7
  // (0xE0), together 0xEC.
  const std::vector<std::pair<ads::Configuration, int>> rows{
      {{true, false, 0, false, 0}, 0x01},  {{false, true, 0, false, 0}, 0x02},
      {{false, false, 3, false, 0}, 0x0C}, {{false, false, 0, true, 0}, 0x10},
      {{false, false, 0, false, 7}, 0xE0}, {{false, false, 7, false, 15}, 0xEC}};
  for (const auto& [configuration, byte] : rows) {
    EXPECT_EQ(ads::configToRegisterTranslator(configuration), byte) << byte;
  }
}

TEST(PlexaAds1119, ChannelPairsAndMuxCodesTranslateBothWays) {
  // The position in the list is the mux code: 0 to 2 are differential pairs, 3 to 6 are channels 0
  // to 3 single ended, and 7 puts both inputs at half the supply.
  const std::vector<ads::ChannelPair> rows{{0, 1, false, false}, {2, 3, false, false}, {1, 2, false, false},
                                           {0, 1, true, false},  {1, 1, true, false},  {2, 1, true, false},
                                           {3, 1, true, false},  {0, 1, false, true}};
  for (std::uint8_t code = 0; code < rows.size(); ++code) {
    EXPECT_EQ(ads::muxSelToChannelPairTranslator(code), rows[code]) << int{code};
    EXPECT_EQ(ads::channelPairToMuxSelTranslator(rows[code]), code);
  }
  // Code 8 falls back to the pair of code 0, whereas the other direction answers 255 for a pair it
  // does not know.
  EXPECT_EQ(ads::muxSelToChannelPairTranslator(8), rows[0]);
  // For a single-ended channel the second number does not matter: 0 gives the same code 6 as the 1
  // in the table. Channel 4 has no code, and a pair in the wrong order, 3 and 2, is not turned
  // round.
  EXPECT_EQ(ads::channelPairToMuxSelTranslator({3, 0, true, false}), 6);
  EXPECT_EQ(ads::channelPairToMuxSelTranslator({4, 1, true, false}), 255);
  EXPECT_EQ(ads::channelPairToMuxSelTranslator({3, 2, false, false}), 255);
}

TEST(PlexaDac7678, RepliesBecomeRegisterValues) {
  RecordingBus bus;
  Dac7678 dac(72, bus);
  // The value is returned as the raw 16 bits, so code 4095 reads as 0xFFF0 and still has its 4-bit
  // shift.
  dac.getReplyQueue().enqueue(reply(72, 0x0005, {0xFF, 0xF0}));
  dac.getReplyQueue().enqueue(reply(72, 0x0006, {0xFF}));        // one byte short
  dac.getReplyQueue().enqueue(reply(72, 0x01A7, {0x12, 0x30}));  // only the tag's low byte names the register
  EXPECT_EQ(dac.read(), (std::vector<dac::dac7678::RegisterValue>{{5, 0xFFF0}, {0xA7, 0x1230}}));
  EXPECT_TRUE(dac.read().empty());
}

struct InaReplyCase {
  const char* name;
  std::uint32_t tag;
  std::vector<std::uint8_t> data;
  ina::OutputEvent expected;
};

class PlexaIna226Replies : public testing::TestWithParam<InaReplyCase> {};

TEST_P(PlexaIna226Replies, DecodeWithTheCurrentLsbAtReadTime) {
  RecordingBus bus;
  ina::Ina226 monitor(64, bus);
  monitor.getReplyQueue().enqueue(reply(64, GetParam().tag, GetParam().data));
  monitor.calibrate(3.2768, 0.01);  // current LSB 0.0001 A, set after the reply arrived
  const auto events = monitor.read();
  ASSERT_EQ(events.size(), 1u);
  // Has to hold before the visit: std::get on another alternative would throw bad_variant_access
  // rather than report a mismatch.
  ASSERT_EQ(events[0].index(), GetParam().expected.index());
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, ina::RegisterValue>) {
          EXPECT_EQ(value, std::get<T>(GetParam().expected));
        } else {
          EXPECT_NEAR(value.value, std::get<T>(GetParam().expected).value, 1e-12);
        }
      },
      events[0]);
}

// With a step of 0.0001 A, 0xFF9C is -100 and reads as -0.01 A; a power count is worth 25 steps,
// so 100 * 25 * 0.0001 = 0.25 W. The shunt gives -1 * 2.5 uV, and the bus reads 0xFFFF as 65535 *
// 1.25 mV = 81.91875 V, not as a negative number.
INSTANTIATE_TEST_SUITE_P(
    Replies, PlexaIna226Replies,
    testing::Values(InaReplyCase{"ShuntIsSigned", 0x001, {0xFF, 0xFF}, ina::ShuntVoltageValue{-2.5e-6}},
                    InaReplyCase{"BusIsUnsigned", 0x101, {0xFF, 0xFF}, ina::BusVoltageValue{81.91875}},
                    InaReplyCase{"CurrentIsSigned", 0x201, {0xFF, 0x9C}, ina::CurrentValue{-0.01}},
                    InaReplyCase{"PowerIsTwentyFiveLsbs", 0x301, {0x00, 0x64}, ina::PowerValue{0.25}},
                    InaReplyCase{"Register", 0x0500, {0x14, 0x00}, ina::RegisterValue{5, 0x1400}}),
    [](const testing::TestParamInfo<InaReplyCase>& info) { return info.param.name; });

// Each field in its own three bits; the translator itself keeps each field's
// low bits (configure refuses wider ones before it is called).
TEST(PlexaIna226, ConfigurationFieldsHaveTheirOwnBits) {
  // In the last two rows 15 keeps its low three bits, 7, in every field, and 8 keeps none, which
  // gives 0.
  const std::vector<std::pair<ina::Configuration, int>> rows{
      {{7, 0, 0, 0}, 0x0007}, {{0, 7, 0, 0}, 0x0038},     {{0, 0, 7, 0}, 0x01C0},
      {{0, 0, 0, 7}, 0x0E00}, {{15, 15, 15, 15}, 0x0FFF}, {{8, 8, 8, 8}, 0x0000}};
  for (const auto& [configuration, value] : rows) {
    EXPECT_EQ(ina::configToRegisterTranslator(configuration), value) << value;
  }
}

// The calibration register takes 1 to 65535: the two ends are written.
TEST(PlexaIna226, CalibrationEndsAreWritten) {
  RecordingBus bus;
  ina::Ina226 monitor(64, bus);
  // A step of 32768 / 32768 = 1 A gives 0.00512 / (1 * 0.00512) = 1; the next call's step of 1 /
  // 65535 A gives 65535, the most that 16 bits hold.
  monitor.calibrate(32768.0, 0.00512);          // calibration value 1
  monitor.calibrate(32768.0 / 65535, 0.00512);  // calibration value 65535
  EXPECT_EQ(bus.ops, (std::vector<I2cOp>{writeOp(64, {0x05, 0x00, 0x01}), writeOp(64, {0x05, 0xFF, 0xFF})}));
}

TEST(PlexaIna226, MaximumAccuracyReturnsTheLargestMeasurableCurrent) {
  RecordingBus bus;
  ina::Ina226 monitor(64, bus);
  // The calibration value used is 32767, so the step is 0.00512 / (32767 * 0.1), about
  // 1.5625477e-6 A, and 32768 such steps are about 0.0512016 A.
  EXPECT_NEAR(monitor.calibrateForMaximumAccuracy(0.1), 0.0512015625476852, 1e-13);
}

TEST(PlexaIna226, ShortRepliesAndUnknownKindsYieldNothing) {
  RecordingBus bus;
  ina::Ina226 monitor(64, bus);
  monitor.getReplyQueue().enqueue(reply(64, 0x0500, {0x14}));        // one byte short
  monitor.getReplyQueue().enqueue(reply(64, 0x0081, {0x00, 0x01}));  // kind 0x81
  // The register's top bit lies in the tag's high byte and must not be mistaken for part of the
  // kind; the low byte, 0 here, marks a register read.
  monitor.getReplyQueue().enqueue(reply(64, 0x8000, {0x12, 0x34}));  // register 0x80
  EXPECT_EQ(monitor.read(), (std::vector<ina::OutputEvent>{ina::RegisterValue{0x80, 0x1234}}));
}

TEST(PlexaIna226, CalibrationSetsTheLsbs) {
  RecordingBus bus;
  ina::Ina226 monitor(64, bus);
  monitor.calibrate(3.2768, 0.01);
  EXPECT_NEAR(monitor.getCurrentMeasurementAccuracy(), 0.0001, 1e-15);
  monitor.calibrateForMaximumAccuracy(0.1);
  EXPECT_NEAR(monitor.getCurrentMeasurementAccuracy(), 1.5625e-6, 1e-9);
  // One power count is worth 25 current steps, so the power step follows a new calibration by
  // itself.
  EXPECT_DOUBLE_EQ(monitor.getPowerMeasurementAccuracy(), 25 * monitor.getCurrentMeasurementAccuracy());
  EXPECT_EQ(bus.ops.back(), writeOp(64, {0x05, 0x7F, 0xFF}));
}

// A calibration value that does not come out whole: the register takes it
// rounded, and the readings scale with the step that rounded value gives,
// not with maxExpectedCurrent / 32768.
//   step asked for    1.0 / 32768 = 3.0517578125e-5 A
//   calibration value 0.00512 / (3.0517578125e-5 * 0.1) = 1677.7216 -> 1678 = 0x068E
//   step then         0.00512 / 1678 / 0.1 = 0.0512 / 1678 = 16 / 524375 A
//   current of 1000   16000 / 524375 = 128 / 4195 = 0.030512514898688914 A
//   power of 1000     25 * 128 / 4195 = 640 / 839 = 0.762812872467222884 W
// (the step asked for would read 0.030517578125 A and 0.762939453125 W).
TEST(PlexaIna226, ReadingsScaleWithTheStepOfTheRoundedCalibration) {
  RecordingBus bus;
  ina::Ina226 monitor(64, bus);
  monitor.calibrate(1.0, 0.1);
  EXPECT_EQ(bus.ops, (std::vector<I2cOp>{writeOp(64, {0x05, 0x06, 0x8E})}));
  EXPECT_NEAR(monitor.getCurrentMeasurementAccuracy(), 3.0512514898688914e-5, 1e-17);
  EXPECT_NEAR(monitor.getPowerMeasurementAccuracy(), 7.628128724672228e-4, 1e-15);
  monitor.getReplyQueue().enqueue(reply(64, 0x201, {0x03, 0xE8}));  // current 1000
  monitor.getReplyQueue().enqueue(reply(64, 0x201, {0xFC, 0x18}));  // current -1000
  monitor.getReplyQueue().enqueue(reply(64, 0x301, {0x03, 0xE8}));  // power 1000
  const auto events = monitor.read();
  ASSERT_EQ(events.size(), 3u);
  // The tolerance is far below the gap of about 5e-6 A between this reading and the one the step
  // asked for would give, so scaling by the wrong step fails here.
  EXPECT_NEAR(std::get<ina::CurrentValue>(events[0]).value, 0.030512514898688914, 1e-14);
  EXPECT_NEAR(std::get<ina::CurrentValue>(events[1]).value, -0.030512514898688914, 1e-14);
  EXPECT_NEAR(std::get<ina::PowerValue>(events[2]).value, 0.762812872467222884, 1e-13);
}

struct BadCalibrationCase {
  const char* name;
  double maxExpectedCurrent;
  double rShunt;
  const char* message;
};

class PlexaIna226BadCalibration : public testing::TestWithParam<BadCalibrationCase> {};

TEST_P(PlexaIna226BadCalibration, IsReportedAndWritesNothing) {
  RecordingBus bus;
  ina::Ina226 monitor(64, bus);
  testing::internal::CaptureStderr();
  monitor.calibrate(GetParam().maxExpectedCurrent, GetParam().rShunt);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), GetParam().message);
  EXPECT_TRUE(bus.ops.empty());
  // The step asked for is kept although nothing was written: 98304 / 32768 = 3 A in the case that
  // rounds to zero.
  EXPECT_DOUBLE_EQ(monitor.getCurrentMeasurementAccuracy(), GetParam().maxExpectedCurrent / 32768);
}

// The calibration value is 0.00512 / (step * shunt). 0.001 A with 0.01 ohm gives 16,777,216 and
// 0.5 A with 0.00512 ohm gives 65536, one above the 16-bit limit; both get the accuracy message.
// 98304 A gives 1/3, which rounds to 0, a negative shunt gives a negative value, and 0 times
// infinity is not a number; these get the message about an invalid value.
INSTANTIATE_TEST_SUITE_P(
    Calibrations, PlexaIna226BadCalibration,
    testing::Values(
        BadCalibrationCase{
            "TooSmallACurrent", 0.001, 0.01,
            "Max expected current lower than ina226 accuracy, try to increase it or also increase "
            "rShunt to increase accuracy"},
        BadCalibrationCase{
            "NotANumber", 0.0, std::numeric_limits<double>::infinity(),
            "Calibration value of ina226 not valid, try to increase the maxExpectedCurrent or rShunt"},
        BadCalibrationCase{
            "CalibrationRoundsToZero", 98304.0, 0.00512,
            "Calibration value of ina226 not valid, try to increase the maxExpectedCurrent or rShunt"},
        BadCalibrationCase{
            "Calibration65536", 0.5, 0.00512,
            "Max expected current lower than ina226 accuracy, try to increase it or also increase "
            "rShunt to increase accuracy"},
        BadCalibrationCase{
            "NegativeShunt", 1.0, -0.01,
            "Calibration value of ina226 not valid, try to increase the maxExpectedCurrent or rShunt"}),
    [](const testing::TestParamInfo<BadCalibrationCase>& info) { return info.param.name; });

}  // namespace
}  // namespace plexa
