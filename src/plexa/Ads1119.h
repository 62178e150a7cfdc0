/*
 * Types and driver interface for reading an ADS1119 asynchronously. Settings travel as a
 * Configuration, whose input code the translators convert to and from a ChannelPair. Requests
 * return no data themselves: the board puts the chip's replies into the driver's queue, and read()
 * turns them into RegisterValue or Sample events. The specialisations at the end list the fields
 * and methods by name for ruvex.
 */
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "plexa/MasterSlaveInterface.h"
#include "plexa/PacketQueue.h"
#include "ruvex/Meta.h"

namespace plexa::adc::ads1119 {

// The defaults describe AIN0 - AIN1, input code 0. Equality compares all four fields, even those
// the translator ignores: single-ended pairs with p = 2 and n = 0 or 1 both select code 5 but
// compare unequal.
struct ChannelPair {
  int p = 0;
  int n = 1;
  bool singleEnded = false;
  bool bothToHalfVdd = false;
  bool operator==(const ChannelPair&) const = default;
};

// The contents of register 0; the defaults encode to 0x00. configure() checks that dataRate fits
// two bits (0 to 3) and inputMuxSel three (0 to 7).
struct Configuration {
  bool externalReference = false;
  bool continuousConversion = false;
  std::uint8_t dataRate = 0;
  bool gain4 = false;
  std::uint8_t inputMuxSel = 0;
  bool operator==(const Configuration&) const = default;
};

// Here address is the register number, 0 or 1, taken from the reply's tag and not the chip's I2C
// address.
struct RegisterValue {
  std::uint8_t address = 0;
  std::uint8_t value = 0;
  bool operator==(const RegisterValue&) const = default;
};

// Here address is the input pair the sample was requested for, and value the raw 16-bit code, not
// scaled to volts.
struct Sample {
  ChannelPair address;
  std::uint16_t value = 0;
  bool operator==(const Sample&) const = default;
};

using OutputEvent = std::variant<RegisterValue, Sample>;

// Lies outside the three-bit codes 0 to 7, so it cannot be mistaken for a real input.
constexpr std::uint8_t InvalidMuxSel = 255;

// Input multiplexer code to channel pair; codes 8 and above give code 0's pair.
ChannelPair muxSelToChannelPairTranslator(std::uint8_t muxSel);
// Channel pair to input multiplexer code, or InvalidMuxSel.
std::uint8_t channelPairToMuxSelTranslator(const ChannelPair& pair);
// Masks dataRate and inputMuxSel without reporting lost bits; configure() does the range check
// before calling it.
std::uint8_t configToRegisterTranslator(const Configuration& configuration);

// Driver of a Texas Instruments ADS1119 16-bit ADC behind an I2C master.
class Ads1119 {
 public:
  // Sends nothing. The I2C master is kept by reference and must outlive the driver.
  Ads1119(int address, MasterSlaveInterface& i2c);

  void reset();
  void startConversion();
  void powerDown();
  void configure(const Configuration& configuration);
  void setChannelConfiguration(const ChannelPair& pair);
  void issueReadRegister(std::uint8_t reg);
  void issueReadData();
  std::vector<OutputEvent> read();
  // Gives write access to the host's copy only: a change here reaches the chip with the next
  // configure() or setChannelConfiguration() that uses it, while an altered input code labels
  // sample requests at once.
  Configuration& getCurConfig() { return currentConfiguration; }

  // The board routes this chip's replies here.
  PacketQueue& getReplyQueue() { return replies; }

 private:
  int address;
  MasterSlaveInterface& i2c;
  Configuration currentConfiguration;
  PacketQueue replies;
};

}  // namespace plexa::adc::ads1119

// The names and member pointers are listed by hand, so a field added to the struct has to be added
// here too to be visible through ruvex.
template <>
struct ruvex::MetaHolder<plexa::adc::ads1119::ChannelPair> {
  using T = plexa::adc::ads1119::ChannelPair;
  static constexpr auto members =
      std::make_tuple(member("p", &T::p), member("n", &T::n), member("singleEnded", &T::singleEnded),
                      member("bothToHalfVdd", &T::bothToHalfVdd));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::MetaHolder<plexa::adc::ads1119::Configuration> {
  using T = plexa::adc::ads1119::Configuration;
  static constexpr auto members = std::make_tuple(
      member("externalReference", &T::externalReference),
      member("continuousConversion", &T::continuousConversion), member("dataRate", &T::dataRate),
      member("gain4", &T::gain4), member("inputMuxSel", &T::inputMuxSel));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::MetaHolder<plexa::adc::ads1119::RegisterValue> {
  using T = plexa::adc::ads1119::RegisterValue;
  static constexpr auto members = std::make_tuple(member("address", &T::address), member("value", &T::value));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

template <>
struct ruvex::MetaHolder<plexa::adc::ads1119::Sample> {
  using T = plexa::adc::ads1119::Sample;
  static constexpr auto members = std::make_tuple(member("address", &T::address), member("value", &T::value));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
};

// Lists the commands and read(); getReplyQueue() is not among them.
template <>
struct ruvex::MetaFunctionHolder<plexa::adc::ads1119::Ads1119> {
  using A = plexa::adc::ads1119::Ads1119;
  static constexpr auto memberFuncs = std::make_tuple(
      method("reset", &A::reset), method("startConversion", &A::startConversion),
      method("powerDown", &A::powerDown), method("configure", &A::configure, parameters("configuration")),
      method("setChannelConfiguration", &A::setChannelConfiguration, parameters("pair")),
      method("issueReadRegister", &A::issueReadRegister, parameters("reg")),
      method("issueReadData", &A::issueReadData), method("read", &A::read),
      method("getCurConfig", &A::getCurConfig));
};
