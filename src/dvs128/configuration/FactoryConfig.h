/*
 * Groups the sensor-core and filter settings in two structs under one FactoryConfig, with validate
 * overloads for the parts and for the pair, and a reflection record for each struct. The fields
 * are bytes or bools, while the ranges that validate applies are narrower than a byte, so a value
 * can be stored here and still be refused. Equality of the whole Dvs128Configuration passes over
 * these settings although its validation does not.
 */
#pragma once

// Factory settings of the dvs128 sensor core and filter block: bias currents
// and timings that a user seldom changes.

#include <cstdint>
#include <ostream>

#include "ruvex/Meta.h"

namespace dvs128::configuration {

struct DvsCoreFactoryConfig {
  std::uint8_t sensorConfigTiming = 64;
  // P3 to P7 must each be 0 to 15; 16 is reported under the control's own name.
  std::uint8_t currentControlP3 = 3;
  std::uint8_t currentControlP4 = 3;
  std::uint8_t currentControlP5 = 3;
  std::uint8_t currentControlP6 = 3;
  std::uint8_t currentControlP7 = 3;
  // The four output currents have the wider range 0 to 63.
  std::uint8_t currentOut1 = 2;
  std::uint8_t currentOut2 = 2;
  std::uint8_t currentOut3 = 2;
  std::uint8_t currentOut4 = 2;
  // 0 to 3, as for outReqBDelay below: the default 2 passes, 4 does not.
  std::uint8_t iiReqBInternalDelay = 2;
  bool outBufSlewRate = false;
  bool inputBufferPullUpDownEnable = true;
  std::uint8_t outReqBDelay = 2;
  friend bool operator==(const DvsCoreFactoryConfig&, const DvsCoreFactoryConfig&) = default;
};

struct DvsFilterFactoryConfig {
  std::uint8_t clkPulseTiming = 16;
  // 0 to 3, while the two clock timings beside it may go up to 63.
  std::uint8_t readDataReadyTiming = 1;
  std::uint8_t clkSetupTiming = 16;
  bool filterClkEnable = false;
  friend bool operator==(const DvsFilterFactoryConfig&, const DvsFilterFactoryConfig&) = default;
};

struct FactoryConfig {
  DvsCoreFactoryConfig dvs;
  DvsFilterFactoryConfig filter;
  friend bool operator==(const FactoryConfig&, const FactoryConfig&) = default;
};

bool validate(const DvsCoreFactoryConfig& config, std::ostream& out);
bool validate(const DvsFilterFactoryConfig& config, std::ostream& out);
// Calls both overloads above on the same stream, so one report covers both parts.
bool validate(const FactoryConfig& config, std::ostream& out);

}  // namespace dvs128::configuration

template <>
struct ruvex::MetaHolder<dvs128::configuration::DvsCoreFactoryConfig> {
  using T = dvs128::configuration::DvsCoreFactoryConfig;
  // The order of this list, which here equals the field order, sets the binary form and the member
  // indices, so moving an entry changes both.
  static constexpr auto members = std::make_tuple(
      member("sensorConfigTiming", &T::sensorConfigTiming), member("currentControlP3", &T::currentControlP3),
      member("currentControlP4", &T::currentControlP4), member("currentControlP5", &T::currentControlP5),
      member("currentControlP6", &T::currentControlP6), member("currentControlP7", &T::currentControlP7),
      member("currentOut1", &T::currentOut1), member("currentOut2", &T::currentOut2),
      member("currentOut3", &T::currentOut3), member("currentOut4", &T::currentOut4),
      member("iiReqBInternalDelay", &T::iiReqBInternalDelay), member("outBufSlewRate", &T::outBufSlewRate),
      member("inputBufferPullUpDownEnable", &T::inputBufferPullUpDownEnable),
      member("outReqBDelay", &T::outReqBDelay));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<dvs128::configuration::DvsFilterFactoryConfig> {
  using T = dvs128::configuration::DvsFilterFactoryConfig;
  static constexpr auto members = std::make_tuple(
      member("clkPulseTiming", &T::clkPulseTiming), member("readDataReadyTiming", &T::readDataReadyTiming),
      member("clkSetupTiming", &T::clkSetupTiming), member("filterClkEnable", &T::filterClkEnable));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<dvs128::configuration::FactoryConfig> {
  using T = dvs128::configuration::FactoryConfig;
  static constexpr auto members = std::make_tuple(member("dvs", &T::dvs), member("filter", &T::filter));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
