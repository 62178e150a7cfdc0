/*
 * Drives the converter over an I2C master: commands go out as short writes, and the answers come
 * back later as tagged replies. An issue call writes the read command, then queues a read whose
 * tag records what was asked; read() decodes each reply by that tag alone. The stored
 * configuration is a copy kept on the host, updated when register 0 is written and returned to
 * defaults by a reset. It supplies the input code for sample tags, so the input has to be
 * configured before a sample is requested for its channel pair to be right.
 */
#include "plexa/Ads1119.h"

#include <array>
#include <iostream>

#include "plexa/I2cReply.h"
#include "util/FieldFit.h"

namespace plexa::adc::ads1119 {

namespace {

// Data-sheet commands.
constexpr std::uint8_t CommandReset = 0x06;
constexpr std::uint8_t CommandStartSync = 0x08;
constexpr std::uint8_t CommandPowerDown = 0x02;
constexpr std::uint8_t CommandReadData = 0x10;
constexpr std::uint8_t CommandReadRegister = 0x20;
constexpr std::uint8_t CommandWriteRegister = 0x40;

// Register 0 holds the configuration, register 1 the status; the read command
// carries the register number in one bit.
constexpr unsigned RegisterBits = 1;
// These widths must match the masks 0x3 and 0x7 in configToRegisterTranslator().
constexpr unsigned DataRateBits = 2;
constexpr unsigned InputMuxSelBits = 3;

// The low byte of a reply tag gives the kind of reply, and the byte above it the input code or
// register number: a sample taken with input code 5 is tagged 0x510.
constexpr std::uint32_t TagSample = 0x10;
constexpr std::uint32_t TagRegister = 0x20;

// Indexed by the input code, so the order must agree with channelPairToMuxSelTranslator(). Code 1
// is AIN2 - AIN3 and code 2 is AIN1 - AIN2, not the numeric order one might expect.
constexpr std::array<ChannelPair, 8> MuxSelChannelPairs{{
    {0, 1, false, false},  // AIN0 - AIN1
    {2, 3, false, false},  // AIN2 - AIN3
    {1, 2, false, false},  // AIN1 - AIN2
    {0, 1, true, false},   // AIN0 - AGND
    {1, 1, true, false},   // AIN1 - AGND
    {2, 1, true, false},   // AIN2 - AGND
    {3, 1, true, false},   // AIN3 - AGND
    {0, 1, false, true},   // both inputs at half the supply
}};

}  // namespace

ChannelPair muxSelToChannelPairTranslator(std::uint8_t muxSel) {
  return muxSel < MuxSelChannelPairs.size() ? MuxSelChannelPairs[muxSel] : MuxSelChannelPairs[0];
}

// The flags are tested by precedence: bothToHalfVdd hides every other field, and singleEnded hides
// n. A single-ended p of 2 gives code 5. Differential pairs match in one direction only, so p = 1,
// n = 0 is invalid.
std::uint8_t channelPairToMuxSelTranslator(const ChannelPair& pair) {
  if (pair.bothToHalfVdd) {
    return 7;
  }
  if (pair.singleEnded) {
    return pair.p >= 0 && pair.p <= 3 ? static_cast<std::uint8_t>(3 + pair.p) : InvalidMuxSel;
  }
  if (pair.p == 0 && pair.n == 1) return 0;
  if (pair.p == 1 && pair.n == 2) return 2;
  if (pair.p == 2 && pair.n == 3) return 1;
  return InvalidMuxSel;
}

// From bit 0 up: reference, conversion mode, two bits of rate, gain, three bits of input. Rate 2
// with gain4 and input 3 gives 0x08 + 0x10 + 0x60 = 0x78.
std::uint8_t configToRegisterTranslator(const Configuration& configuration) {
  return static_cast<std::uint8_t>((configuration.externalReference ? 0x01 : 0) |
                                   (configuration.continuousConversion ? 0x02 : 0) |
                                   ((configuration.dataRate & 0x3) << 2) | (configuration.gain4 ? 0x10 : 0) |
                                   ((configuration.inputMuxSel & 0x7) << 5));
}

Ads1119::Ads1119(int address, MasterSlaveInterface& i2c) : address(address), i2c(i2c) {}

void Ads1119::reset() {
  i2c.write(address, {CommandReset});
  // The copy follows the chip back to its defaults; otherwise the next channel change would write
  // the old rate and gain again.
  currentConfiguration = Configuration{};
}

void Ads1119::startConversion() { i2c.write(address, {CommandStartSync}); }

void Ads1119::powerDown() { i2c.write(address, {CommandPowerDown}); }

void Ads1119::configure(const Configuration& configuration) {
  // The translator keeps only each field's low bits; a wider value would set
  // another rate or input than the one asked for, and a stored input code
  // above 7 would label later samples with the wrong pair.
  util::checkedField(configuration.dataRate, DataRateBits, "Ads1119 Configuration", "dataRate", "register 0");
  util::checkedField(configuration.inputMuxSel, InputMuxSelBits, "Ads1119 Configuration", "inputMuxSel",
                     "register 0");
  i2c.write(address, {CommandWriteRegister, configToRegisterTranslator(configuration)});
  // Stored last, so an exception from a check or the write leaves the earlier copy in place.
  currentConfiguration = configuration;
}

void Ads1119::setChannelConfiguration(const ChannelPair& pair) {
  const std::uint8_t muxSel = channelPairToMuxSelTranslator(pair);
  if (muxSel == InvalidMuxSel) {
    std::cerr << "Adc (address: " << std::hex << address << std::dec << ") wrong channel configuration: "
              << "P channel = " << pair.p << " , N channel = " << pair.n
              << " , Single ended = " << int{pair.singleEnded}
              << " , Both to half vdd = " << int{pair.bothToHalfVdd} << "; Aborting channel configuration!\n";
    // The caller learns of a bad pair only through stderr; nothing is sent and the earlier input
    // stays selected.
    return;
  }
  // All settings share one register, so the input is changed on a copy of the current ones to keep
  // rate, gain and reference.
  Configuration configuration = currentConfiguration;
  configuration.inputMuxSel = muxSel;
  configure(configuration);
}

void Ads1119::issueReadRegister(std::uint8_t reg) {
  const auto registerBit =
      static_cast<std::uint8_t>(util::checkedField(reg, RegisterBits, "Ads1119", "register", "command"));
  // Register 1 gives command 0x24 and reply tag 0x120.
  i2c.write(address, {static_cast<std::uint8_t>(CommandReadRegister | (registerBit << 2))});
  i2c.issueRead(address, 1, static_cast<int>((std::uint32_t{registerBit} << 8) | TagRegister));
}

void Ads1119::issueReadData() {
  i2c.write(address, {CommandReadData});
  // The tag holds the input code at the time of the request, so changing the channel before the
  // reply arrives does not relabel this sample.
  i2c.issueRead(address, 2,
                static_cast<int>((std::uint32_t{currentConfiguration.inputMuxSel} << 8) | TagSample));
}

std::vector<OutputEvent> Ads1119::read() {
  std::vector<OutputEvent> events;
  drainI2cReplies(replies, [&](std::uint32_t tag, const PayloadReader& payload) {
    const auto selector = static_cast<std::uint8_t>(tag >> 8);
    // A reply with another tag, or with fewer data bytes than its kind needs, yields no event.
    if ((tag & 0xFF) == TagSample && payload.has(I2cReplyDataOffset, 2)) {
      events.emplace_back(
          Sample{muxSelToChannelPairTranslator(selector), payload.bigEndianU16(I2cReplyDataOffset)});
    } else if ((tag & 0xFF) == TagRegister && payload.has(I2cReplyDataOffset, 1)) {
      events.emplace_back(
          RegisterValue{static_cast<std::uint8_t>(selector & 1), payload.u8(I2cReplyDataOffset)});
    }
  });
  return events;
}

}  // namespace plexa::adc::ads1119
