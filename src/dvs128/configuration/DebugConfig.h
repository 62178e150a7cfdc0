/*
 * Two small structs of switches are gathered into one aggregate, and each of the three has a
 * reflection record listing its fields by key. Neither validate nor operator== of the whole
 * configuration looks at this part, so a change made only here fails no check and leaves two
 * configurations equal.
 */
#pragma once

// Debug switches of the dvs128 sensor core and filter block. They are sent to
// the chip as they are; nothing in them can be out of range.

#include "ruvex/Meta.h"

namespace dvs128::configuration {

struct DvsDebugConfig {
  bool testEnable = false;
  bool testSelect = false;
  bool testPulse = false;
  // The only debug switch that starts on.
  bool sensorEnableStartup1 = true;
  bool sensorEnableStartup2 = false;
};

struct FilterDebugConfig {
  bool monitorEnable = false;
};

struct DebugConfig {
  DvsDebugConfig dvs;
  FilterDebugConfig filter;
};

}  // namespace dvs128::configuration

template <>
struct ruvex::MetaHolder<dvs128::configuration::DvsDebugConfig> {
  using T = dvs128::configuration::DvsDebugConfig;
  // Keys are tied to fields by hand: a field added to the struct stays out of reflection until it
  // is listed here too.
  static constexpr auto members = std::make_tuple(
      member("testEnable", &T::testEnable), member("testSelect", &T::testSelect),
      member("testPulse", &T::testPulse), member("sensorEnableStartup1", &T::sensorEnableStartup1),
      member("sensorEnableStartup2", &T::sensorEnableStartup2));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<dvs128::configuration::FilterDebugConfig> {
  using T = dvs128::configuration::FilterDebugConfig;
  static constexpr auto members = std::make_tuple(member("monitorEnable", &T::monitorEnable));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<dvs128::configuration::DebugConfig> {
  using T = dvs128::configuration::DebugConfig;
  static constexpr auto members = std::make_tuple(member("dvs", &T::dvs), member("filter", &T::filter));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
