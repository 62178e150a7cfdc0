#pragma once

// Everything that can be set on one tarsk2b chip, and the routing checks
// across its layers.

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ruvex/Meta.h"
#include "tarsk2b/configuration/CnnLayerConfig.h"
#include "tarsk2b/configuration/DebugConfig.h"
#include "tarsk2b/configuration/DvsFilterConfig.h"
#include "tarsk2b/configuration/DvsLayerConfig.h"
#include "tarsk2b/configuration/FactoryConfig.h"
#include "tarsk2b/configuration/ReadoutConfig.h"

namespace tarsk2b::configuration {

struct TarskConfiguration {
  std::array<CnnLayerConfig, 9> cnnLayers;
  DvsLayerConfig dvsLayer;
  DvsFilterConfig dvsFilter;
  ReadoutConfig readout;
  FactoryConfig factoryConfig;
  DebugConfig debugConfig;
  friend bool operator==(const TarskConfiguration&, const TarskConfiguration&) = default;
};

// One incoming connection of a CNN layer's input feature space: the sending
// layer (0 to 8, or 9 for the DVS), which of its two destinations, and the
// first and last input feature it fills.
struct FeatureRange {
  std::uint64_t layer = 0;
  std::uint64_t destination = 0;
  std::int32_t bottom = 0;
  std::int32_t top = 0;
};

// The whole configuration, every check run; one line per violation.
bool validate(const TarskConfiguration& config, std::ostream& out);

// Per receiving CNN layer 0 to 8, the ranges that its enabled senders fill,
// sorted by bottom.
std::vector<std::vector<FeatureRange>> generateLayerInputRanges(const TarskConfiguration& config);
// "DVS" for 9, else "Layer[<n>]".
std::string layerToString(std::uint16_t layer);
void reportOverlaps(const std::vector<FeatureRange>& ranges, std::ostream& out);
void reportGaps(const std::vector<FeatureRange>& ranges, std::ostream& out);
bool validateContiguousFeatureSpace(const TarskConfiguration& config, std::ostream& out);
bool validateFeatureCount(const TarskConfiguration& config, std::ostream& out);
bool validateInputFeatureSpaceSize(const TarskConfiguration& config, std::ostream& out);

}  // namespace tarsk2b::configuration

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::TarskConfiguration> {
  using T = tarsk2b::configuration::TarskConfiguration;
  static constexpr auto members =
      std::make_tuple(member("cnnLayers", &T::cnnLayers), member("dvsLayer", &T::dvsLayer),
                      member("dvsFilter", &T::dvsFilter), member("readout", &T::readout),
                      member("factoryConfig", &T::factoryConfig), member("debugConfig", &T::debugConfig));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
