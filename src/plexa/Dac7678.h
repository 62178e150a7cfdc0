#pragma once

#include <cstdint>
#include <vector>

#include "plexa/MasterSlaveInterface.h"
#include "plexa/PacketQueue.h"
#include "ruvex/Meta.h"

namespace plexa::dac::dac7678 {

struct RegisterValue {
  std::uint8_t address = 0;
  std::uint16_t value = 0;
  bool operator==(const RegisterValue&) const = default;
};

// Driver of a Texas Instruments DAC7678 12-bit eight-channel DAC behind an I2C
// master. A 12-bit channel code travels left-aligned in the 16-bit value. A
// channel wider than the command's low nibble or a code wider than 12 bits is
// refused with std::invalid_argument, and nothing is sent.
class Dac7678 {
 public:
  Dac7678(int address, MasterSlaveInterface& i2c);

  void reset();
  void writeRegister(std::uint8_t command, std::uint16_t value);
  void issueReadRegister(std::uint8_t reg);
  void writeChannel(std::uint8_t channel, std::uint16_t code);
  void writeAllChannels(std::uint16_t code);
  void updateChannel(std::uint8_t channel);
  void updateAllChannels();
  void writeSingleChannelAndUpdate(std::uint8_t channel, std::uint16_t code);
  void writeAllChannelsAndUpdate(std::uint16_t code);
  void writeSingleChannelAndUpdateAll(std::uint8_t channel, std::uint16_t code);
  void setInternalReferenceEnable(bool on);
  std::vector<RegisterValue> read();

  // The board routes this chip's replies here.
  PacketQueue& getReplyQueue() { return replies; }

 private:
  int address;
  MasterSlaveInterface& i2c;
  PacketQueue replies;
};

}  // namespace plexa::dac::dac7678

template <>
struct ruvex::MetaHolder<plexa::dac::dac7678::RegisterValue> {
  using T = plexa::dac::dac7678::RegisterValue;
  static constexpr auto members = std::make_tuple(member("address", &T::address), member("value", &T::value));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::MetaFunctionHolder<plexa::dac::dac7678::Dac7678> {
  using D = plexa::dac::dac7678::Dac7678;
  static constexpr auto memberFuncs = std::make_tuple(
      method("reset", &D::reset), method("writeRegister", &D::writeRegister, parameters("command", "value")),
      method("issueReadRegister", &D::issueReadRegister, parameters("reg")),
      method("writeChannel", &D::writeChannel, parameters("channel", "code")),
      method("writeAllChannels", &D::writeAllChannels, parameters("code")),
      method("updateChannel", &D::updateChannel, parameters("channel")),
      method("updateAllChannels", &D::updateAllChannels),
      method("writeSingleChannelAndUpdate", &D::writeSingleChannelAndUpdate, parameters("channel", "code")),
      method("writeAllChannelsAndUpdate", &D::writeAllChannelsAndUpdate, parameters("code")),
      method("writeSingleChannelAndUpdateAll", &D::writeSingleChannelAndUpdateAll,
             parameters("channel", "code")),
      method("setInternalReferenceEnable", &D::setInternalReferenceEnable, parameters("on")),
      method("read", &D::read));
};
