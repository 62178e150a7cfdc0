#pragma once

#include <ostream>
#include <vector>

#include "chipkit/ChipModel.h"
#include "ruvex/Meta.h"
#include "tarsk2b/Tarsk2bDeviceAPIInterface.h"
#include "tarsk2b/configuration/TarskConfiguration.h"

namespace tarsk2b {

// What the chip model template needs of the tarsk2b family.
struct Tarsk2bModelFamily {
  using InputEvent = event::InputEvent;
  using OutputEvent = event::OutputEvent;
  using Configuration = configuration::TarskConfiguration;
  static constexpr const char* loggerName = "tarsk2b::Tarsk2bModel";
  static bool validate(const Configuration& config, std::ostream& report);
  static std::vector<InputEvent> translate(const Configuration& config);
};

}  // namespace tarsk2b

extern template class chipkit::ChipModel<tarsk2b::Tarsk2bModelFamily>;

namespace tarsk2b {

// Drives one tarsk2b chip over its device (chipkit::ChipModel).
class Tarsk2bModel : public chipkit::ChipModel<Tarsk2bModelFamily> {
 public:
  using ChipModel::ChipModel;
};

}  // namespace tarsk2b

template <>
struct ruvex::MetaFunctionHolder<tarsk2b::Tarsk2bModel> {
  using M = tarsk2b::Tarsk2bModel;
  static constexpr auto memberFuncs =
      std::make_tuple(method("read", &M::read), method("write", &M::write, parameters("events")),
                      method("applyConfiguration", &M::applyConfiguration, parameters("config")),
                      method("getSourceNode", &M::getSourceNode), method("getSinkNode", &M::getSinkNode));
};
