#pragma once

#include <ostream>
#include <vector>

#include "chipkit/ChipModel.h"
#include "dvs128/Dvs128DeviceAPIInterface.h"
#include "dvs128/configuration/Dvs128Configuration.h"
#include "ruvex/Meta.h"

namespace dvs128 {

// What the chip model template needs of the dvs128 family.
struct Dvs128ModelFamily {
  using InputEvent = event::InputEvent;
  using OutputEvent = event::OutputEvent;
  using Configuration = configuration::Dvs128Configuration;
  static constexpr const char* loggerName = "dvs128::Dvs128Model";
  static bool validate(const Configuration& config, std::ostream& report);
  static std::vector<InputEvent> translate(const Configuration& config);
};

}  // namespace dvs128

extern template class chipkit::ChipModel<dvs128::Dvs128ModelFamily>;

namespace dvs128 {

// Drives one dvs128 chip over its device (chipkit::ChipModel).
class Dvs128Model : public chipkit::ChipModel<Dvs128ModelFamily> {
 public:
  using ChipModel::ChipModel;
};

}  // namespace dvs128

// The model's reflection names are snake case, unlike the board's.
template <>
struct ruvex::MetaFunctionHolder<dvs128::Dvs128Model> {
  using M = dvs128::Dvs128Model;
  static constexpr auto memberFuncs =
      std::make_tuple(method("read", &M::read), method("write", &M::write, parameters("events")),
                      method("apply_configuration", &M::applyConfiguration, parameters("config")),
                      method("get_source_node", &M::getSourceNode), method("get_sink_node", &M::getSinkNode));
};
