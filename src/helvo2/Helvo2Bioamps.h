#pragma once

// The chip's block of eight bioamplifier channels: the biases of generator
// PG2, common and per channel, the generator's power-down, the gain, six
// monitor switches and two routes for the block's events. It supplies AER
// registers 3 and 4.

#include <array>
#include <cstdint>
#include <string>

#include "helvo2/Constants.h"
#include "helvo2/Helvo2Destination.h"
#include "helvo2/Helvo2Parameter.h"
#include "ruvex/Meta.h"

namespace helvo2 {

struct Helvo2Bioamps {
  ParameterMap commonParameters;
  std::array<ParameterMap, NumBioampChannels> channelParameters;
  bool paramGen2Powerdown = false;
  std::uint32_t gain = 0;
  bool separateParameters = false;
  bool monitorChannelThuc = false;
  bool monitorChannelThdc = false;
  bool monitorChannelQfruc = false;
  bool monitorChannelOruc = false;
  bool monitorChannelOsuc = false;
  bool monitorChannelOauc = false;
  std::array<Helvo2Destination, 2> route{};

  Helvo2Bioamps();

  bool validate(const util::NameFunction& context, std::ostream& out) const;
  // Registers 3 and 4; std::invalid_argument for any other.
  std::uint32_t getAercRegisterContent(AercRegister reg) const;
  std::string toString() const;

  bool operator==(const Helvo2Bioamps&) const = default;
};

}  // namespace helvo2

template <>
struct ruvex::MetaHolder<helvo2::Helvo2Bioamps> {
  using T = helvo2::Helvo2Bioamps;
  static constexpr auto members = std::make_tuple(
      member("commonParameters", &T::commonParameters), member("channelParameters", &T::channelParameters),
      member("paramGen2Powerdown", &T::paramGen2Powerdown), member("gain", &T::gain),
      member("separateParameters", &T::separateParameters),
      member("monitorChannelThuc", &T::monitorChannelThuc),
      member("monitorChannelThdc", &T::monitorChannelThdc),
      member("monitorChannelQfruc", &T::monitorChannelQfruc),
      member("monitorChannelOruc", &T::monitorChannelOruc),
      member("monitorChannelOsuc", &T::monitorChannelOsuc),
      member("monitorChannelOauc", &T::monitorChannelOauc), member("route", &T::route));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaFunctionHolder<helvo2::Helvo2Bioamps> {
  static constexpr auto memberFuncs = std::make_tuple(method("__str__", &helvo2::Helvo2Bioamps::toString));
};
