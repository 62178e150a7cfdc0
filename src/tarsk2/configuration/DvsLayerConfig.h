/*
 * Holds the settings of the sensor layer as two plain records and describes them to ruvex, so that
 * generic code can reach the fields by name. DvsLayerConfig keeps its two destinations by value
 * and its comparison runs through theirs; the equality of TarskConfiguration in turn rests on it.
 * The field lists are kept by hand, apart from the records.
 */
#pragma once

// The sensor's output stage of a tarsk2 chip: the twin family's records under
// snake-case names.

#include <array>
#include <cstdint>

#include "ruvex/Meta.h"
#include "util/Vec2.h"

namespace tarsk2::configuration {

struct DvsLayerDestination {
  bool enable = false;
  std::uint8_t layer = 0;
  // The layer counts even while enable is false: {false, 0} and {false, 3} differ.
  friend bool operator==(const DvsLayerDestination&, const DvsLayerDestination&) = default;
};

struct DvsLayerConfig {
  bool monitor_enable = false;
  bool monitor_sensor_enable = false;
  // Both entries start disabled on layer 0, from the defaults of their own type.
  std::array<DvsLayerDestination, 2> destinations;
  bool mirror_diagonal = false;
  bool merge = false;
  bool on_channel = true;
  bool off_channel = true;
  util::Vec2<std::uint8_t> origin{0, 0};
  util::Vec2<std::uint8_t> pooling{1, 1};
  util::Vec2<std::uint8_t> cut{127, 127};
  util::Vec2<bool> mirror{false, false};
  bool pass_sensor_events = true;
  friend bool operator==(const DvsLayerConfig&, const DvsLayerConfig&) = default;
};

}  // namespace tarsk2::configuration

template <>
struct ruvex::MetaHolder<tarsk2::configuration::DvsLayerDestination> {
  using T = tarsk2::configuration::DvsLayerDestination;
  static constexpr auto members = std::make_tuple(member("layer", &T::layer), member("enable", &T::enable));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2::configuration::DvsLayerConfig> {
  using T = tarsk2::configuration::DvsLayerConfig;
  // A new field joins the defaulted comparison by itself, but reaches code that walks this tuple
  // only when it is listed here too.
  static constexpr auto members =
      std::make_tuple(member("monitor_sensor_enable", &T::monitor_sensor_enable),
                      member("monitor_enable", &T::monitor_enable), member("destinations", &T::destinations),
                      member("mirror_diagonal", &T::mirror_diagonal), member("merge", &T::merge),
                      member("on_channel", &T::on_channel), member("off_channel", &T::off_channel),
                      member("origin", &T::origin), member("pooling", &T::pooling), member("cut", &T::cut),
                      member("mirror", &T::mirror), member("pass_sensor_events", &T::pass_sensor_events));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
