/*
 * Holds the layer's settings with defaults that pass its own validate, and a reflection record
 * that exposes them by key. Dvs128Configuration embeds the struct and relies on its equality when
 * two configurations are compared.
 */
#pragma once

// The DVS layer of the dvs128 sensor core: where its events go, how they are
// pooled, windowed and mirrored.

#include <cstdint>
#include <ostream>

#include "ruvex/Meta.h"
#include "util/Vec2.h"

namespace dvs128::configuration {

struct DvsLayerConfig {
  // Must be in VALID_DESTINATIONS, that is 0 to 8, 12 or 13.
  std::uint8_t destination = 13;
  bool onlyAsyncIn = false;
  bool dropInEvent = false;
  // x and y are checked separately against 1, 2 and 4, so 4 by 1 passes and 3 by 1 does not.
  util::Vec2<std::uint8_t> pooling{1, 1};
  bool merge = false;
  bool onChannel = true;
  bool offChannel = true;
  util::Vec2<std::uint8_t> origin{0, 0};
  // Largest permitted ordinate; 128 fits the byte but is reported.
  util::Vec2<std::uint8_t> cut{127, 127};
  util::Vec2<bool> mirror{false, false};
  bool mirrorDiagonal = false;
  bool passSensorEvents = true;
  friend bool operator==(const DvsLayerConfig&, const DvsLayerConfig&) = default;
};

bool validate(const DvsLayerConfig& config, std::ostream& out);

}  // namespace dvs128::configuration

template <>
struct ruvex::MetaHolder<dvs128::configuration::DvsLayerConfig> {
  using T = dvs128::configuration::DvsLayerConfig;
  static constexpr auto members = std::make_tuple(
      member("destination", &T::destination), member("onlyAsyncIn", &T::onlyAsyncIn),
      member("dropInEvent", &T::dropInEvent), member("pooling", &T::pooling), member("merge", &T::merge),
      member("onChannel", &T::onChannel), member("offChannel", &T::offChannel), member("origin", &T::origin),
      member("cut", &T::cut), member("mirror", &T::mirror), member("mirrorDiagonal", &T::mirrorDiagonal),
      member("passSensorEvents", &T::passSensorEvents));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
