/*
 * Turns channel and code arguments into three-byte I2C writes: a command byte, then a 16-bit
 * value, high byte first. The channel setters build command and value through the two checking
 * helpers and pass both to writeRegister, which hands them to the bus master. Reading takes two
 * steps: issueReadRegister only sends the request, and read() later collects the replies that have
 * reached this driver's queue.
 */
#include "plexa/Dac7678.h"

#include "plexa/I2cReply.h"
#include "util/FieldFit.h"

namespace plexa::dac::dac7678 {

namespace {

// Data-sheet command bytes; a channel command carries the channel in its low nibble.
constexpr std::uint8_t CommandWrite = 0x00;
// The forms for all channels are the channel commands with 15 in the low nibble: 0x00 | 0x0F, 0x10
// | 0x0F and 0x30 | 0x0F.
constexpr std::uint8_t CommandWriteAll = 0x0F;
constexpr std::uint8_t CommandUpdate = 0x10;
constexpr std::uint8_t CommandUpdateAll = 0x1F;
constexpr std::uint8_t CommandWriteUpdateAll = 0x20;
constexpr std::uint8_t CommandWriteUpdate = 0x30;
constexpr std::uint8_t CommandWriteAllUpdateAll = 0x3F;
constexpr std::uint8_t CommandReset = 0x70;
constexpr std::uint8_t CommandInternalReference = 0x80;
constexpr std::uint16_t InternalReferenceOn = 0x10;

// A channel above 15 would spill into the command's access nibble (0x41 | 0x30
// is the software reset), and a code above 12 bits would lose its top bits
// when left-aligned: both are refused before anything is sent.
constexpr unsigned ChannelBits = 4;
constexpr unsigned CodeBits = 12;
constexpr unsigned CodeShift = 4;

std::uint8_t channelCommand(std::uint8_t access, std::uint8_t channel) {
  return static_cast<std::uint8_t>(access |
                                   util::checkedField(channel, ChannelBits, "Dac7678", "channel", "command"));
}

// Moves the code to the top of the value and leaves the low four bits 0: 0xABC becomes 0xABC0.
std::uint16_t codeValue(std::uint16_t code) {
  return static_cast<std::uint16_t>(util::checkedField(code, CodeBits, "Dac7678", "code", "value")
                                    << CodeShift);
}

}  // namespace

Dac7678::Dac7678(int address, MasterSlaveInterface& i2c) : address(address), i2c(i2c) {}

void Dac7678::reset() { writeRegister(CommandReset, 0); }

void Dac7678::writeRegister(std::uint8_t command, std::uint16_t value) {
  i2c.write(address, {command, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

void Dac7678::issueReadRegister(std::uint8_t reg) { i2c.issueRead(address, 2, reg); }

// Both helpers run before the write, so a bad channel or code throws with the bus untouched.
// Channel 2 with code 0xABC sends 0x02, 0xAB, 0xC0.
void Dac7678::writeChannel(std::uint8_t channel, std::uint16_t code) {
  const std::uint8_t command = channelCommand(CommandWrite, channel);
  writeRegister(command, codeValue(code));
}

void Dac7678::writeAllChannels(std::uint16_t code) { writeRegister(CommandWriteAll, codeValue(code)); }

// The command alone says what to do, so the two value bytes go out as 0.
void Dac7678::updateChannel(std::uint8_t channel) {
  writeRegister(channelCommand(CommandUpdate, channel), 0);
}

void Dac7678::updateAllChannels() { writeRegister(CommandUpdateAll, 0); }

void Dac7678::writeSingleChannelAndUpdate(std::uint8_t channel, std::uint16_t code) {
  const std::uint8_t command = channelCommand(CommandWriteUpdate, channel);
  writeRegister(command, codeValue(code));
}

void Dac7678::writeAllChannelsAndUpdate(std::uint16_t code) {
  writeRegister(CommandWriteAllUpdateAll, codeValue(code));
}

void Dac7678::writeSingleChannelAndUpdateAll(std::uint8_t channel, std::uint16_t code) {
  const std::uint8_t command = channelCommand(CommandWriteUpdateAll, channel);
  writeRegister(command, codeValue(code));
}

void Dac7678::setInternalReferenceEnable(bool on) {
  writeRegister(CommandInternalReference, on ? InternalReferenceOn : 0);
}

// The request used the register number as its tag, so the tag's low byte gives the address back. A
// reply with fewer than two data bytes leaves the queue without an entry.
std::vector<RegisterValue> Dac7678::read() {
  std::vector<RegisterValue> values;
  drainI2cReplies(replies, [&](std::uint32_t tag, const PayloadReader& payload) {
    if (payload.has(I2cReplyDataOffset, 2)) {
      values.push_back({static_cast<std::uint8_t>(tag), payload.bigEndianU16(I2cReplyDataOffset)});
    }
  });
  return values;
}

}  // namespace plexa::dac::dac7678
