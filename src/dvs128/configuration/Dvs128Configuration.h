#pragma once

// The whole configuration of a dvs128 chip.

#include <ostream>
#include <string>
#include <tuple>

#include "dvs128/configuration/DebugConfig.h"
#include "dvs128/configuration/DvsFilterConfig.h"
#include "dvs128/configuration/DvsLayerConfig.h"
#include "dvs128/configuration/FactoryConfig.h"
#include "ruvex/Meta.h"

namespace dvs128::configuration {

struct Dvs128Configuration {
  DvsLayerConfig dvsLayer;
  DvsFilterConfig dvsFilter;
  FactoryConfig factoryConfig;
  DebugConfig debugConfig;
};

// Two configurations are alike when the user's settings are: factory and
// debug settings take no part.
bool operator==(const Dvs128Configuration& a, const Dvs128Configuration& b);

// Checks the layer, the filter and the factory settings, each check writing
// one line for a violation, and a summary line for each part that failed.
bool validate(const Dvs128Configuration& config, std::ostream& out);

}  // namespace dvs128::configuration

namespace dvs128 {

// Whether the configuration can be sent to a chip, and its report.
std::tuple<bool, std::string> validateConfiguration(configuration::Dvs128Configuration config);

}  // namespace dvs128

// Reflected in another order than the fields: the binary form, the JSON keys
// and the member indices of remote access follow this one.
template <>
struct ruvex::MetaHolder<dvs128::configuration::Dvs128Configuration> {
  using T = dvs128::configuration::Dvs128Configuration;
  static constexpr auto members =
      std::make_tuple(member("dvsLayer", &T::dvsLayer), member("factoryConfig", &T::factoryConfig),
                      member("debugConfig", &T::debugConfig), member("dvsFilter", &T::dvsFilter));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
