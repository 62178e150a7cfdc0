#pragma once

#include <ostream>
#include <vector>

#include "chipkit/ChipModel.h"
#include "ruvex/Meta.h"
#include "tarsk/TarskDeviceAPIInterface.h"
#include "tarsk/configuration/TarskConfiguration.h"

namespace tarsk {

// What the chip model template needs of the tarsk family.
struct TarskModelFamily {
  using InputEvent = event::InputEvent;
  using OutputEvent = event::OutputEvent;
  using Configuration = configuration::TarskConfiguration;
  static constexpr const char* loggerName = "tarsk::TarskModel";
  static bool validate(const Configuration& config, std::ostream& report);
  static std::vector<InputEvent> translate(const Configuration& config);
};

}  // namespace tarsk

extern template class chipkit::ChipModel<tarsk::TarskModelFamily>;

namespace tarsk {

// Drives one tarsk chip over its device (chipkit::ChipModel).
class TarskModel : public chipkit::ChipModel<TarskModelFamily> {
 public:
  using ChipModel::ChipModel;
};

}  // namespace tarsk

template <>
struct ruvex::MetaFunctionHolder<tarsk::TarskModel> {
  using M = tarsk::TarskModel;
  static constexpr auto memberFuncs =
      std::make_tuple(method("read", &M::read), method("write", &M::write, parameters("events")),
                      method("apply_configuration", &M::applyConfiguration, parameters("config")),
                      method("getSourceNode", &M::getSourceNode), method("getSinkNode", &M::getSinkNode));
};
