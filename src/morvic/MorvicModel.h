#pragma once

#include <ostream>
#include <vector>

#include "chipkit/ChipModel.h"
#include "morvic/MorvicDeviceAPIInterface.h"
#include "morvic/configuration/MorvicConfiguration.h"
#include "ruvex/Meta.h"

namespace morvic {

// What the chip model template needs of the morvic family.
struct MorvicModelFamily {
  using InputEvent = event::InputEvent;
  using OutputEvent = event::OutputEvent;
  using Configuration = configuration::MorvicConfiguration;
  static constexpr const char* loggerName = "morvic::MorvicModel";
  static bool validate(const Configuration& config, std::ostream& report);
  static std::vector<InputEvent> translate(const Configuration& config);
};

}  // namespace morvic

extern template class chipkit::ChipModel<morvic::MorvicModelFamily>;

namespace morvic {

// Drives one morvic chip over its device (chipkit::ChipModel).
class MorvicModel : public chipkit::ChipModel<MorvicModelFamily> {
 public:
  using ChipModel::ChipModel;
};

}  // namespace morvic

template <>
struct ruvex::MetaFunctionHolder<morvic::MorvicModel> {
  using M = morvic::MorvicModel;
  static constexpr auto memberFuncs =
      std::make_tuple(method("read", &M::read), method("write", &M::write, parameters("events")),
                      method("apply_configuration", &M::applyConfiguration, parameters("config")),
                      method("getSourceNode", &M::getSourceNode), method("getSinkNode", &M::getSinkNode));
};
