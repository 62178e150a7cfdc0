#pragma once

// The sensor (DVS) layer of a tarsk2b chip: which sensor events pass, the
// window they pass through, mirroring and pooling, and the CNN layers that
// receive them.

#include <array>
#include <cstdint>
#include <ostream>

#include "ruvex/Meta.h"
#include "util/Vec2.h"

namespace tarsk2b::configuration {

// Laid out enable first; reflected layer first.
struct DvsLayerDestination {
  bool enable = false;
  std::uint8_t layer = 0;
  friend bool operator==(const DvsLayerDestination&, const DvsLayerDestination&) = default;
};

// Laid out monitorEnable first; reflected monitorSensorEnable first.
struct DvsLayerConfig {
  bool monitorEnable = false;
  bool monitorSensorEnable = false;
  std::array<DvsLayerDestination, 2> destinations;
  bool mirrorDiagonal = false;
  bool merge = false;
  bool onChannel = true;
  bool offChannel = true;
  util::Vec2<std::uint8_t> origin{0, 0};
  util::Vec2<std::uint8_t> pooling{1, 1};
  util::Vec2<std::uint8_t> cut{127, 127};
  util::Vec2<bool> mirror{false, false};
  bool passSensorEvents = true;
  friend bool operator==(const DvsLayerConfig&, const DvsLayerConfig&) = default;
};

bool validate(const DvsLayerDestination& destination, std::ostream& out);
bool validate(const DvsLayerConfig& config, std::ostream& out);

}  // namespace tarsk2b::configuration

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::DvsLayerDestination> {
  using T = tarsk2b::configuration::DvsLayerDestination;
  static constexpr auto members = std::make_tuple(member("layer", &T::layer), member("enable", &T::enable));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::DvsLayerConfig> {
  using T = tarsk2b::configuration::DvsLayerConfig;
  static constexpr auto members = std::make_tuple(
      member("monitorSensorEnable", &T::monitorSensorEnable), member("monitorEnable", &T::monitorEnable),
      member("destinations", &T::destinations), member("mirrorDiagonal", &T::mirrorDiagonal),
      member("merge", &T::merge), member("onChannel", &T::onChannel), member("offChannel", &T::offChannel),
      member("origin", &T::origin), member("pooling", &T::pooling), member("cut", &T::cut),
      member("mirror", &T::mirror), member("passSensorEvents", &T::passSensorEvents));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
