#pragma once

#include <memory>
#include <ostream>
#include <vector>

#include "chipkit/FamilyModel.h"
#include "tarsk2/Tarsk2DeviceAPIInterface.h"
#include "tarsk2/configuration/TarskConfiguration.h"

namespace tarsk2 {

// What the chip model template needs of the tarsk2 family.
struct Tarsk2ModelFamily : chipkit::ModelTypes<Tarsk2DeviceAPIInterface, configuration::TarskConfiguration> {
  static constexpr const char* loggerName = "tarsk2::Tarsk2Model";
  static bool validate(const Configuration& config, std::ostream& report);
  static std::vector<InputEvent> translate(const Configuration& config);
};

namespace detail {

// The device a tarsk2 model owns; a base before the model's, so that it
// outlives the model thread.
struct OwnedDevice {
  std::unique_ptr<Tarsk2DeviceAPIInterface> ownedDevice;
};

}  // namespace detail

}  // namespace tarsk2

extern template class chipkit::ChipModel<tarsk2::Tarsk2ModelFamily>;

namespace tarsk2 {

// Drives one tarsk2 chip over the device it owns (chipkit::ChipModel).
class Tarsk2Model : private detail::OwnedDevice, public chipkit::ChipModel<Tarsk2ModelFamily> {
 public:
  explicit Tarsk2Model(std::unique_ptr<Tarsk2DeviceAPIInterface> device);
};

}  // namespace tarsk2

template <>
struct ruvex::MetaFunctionHolder<tarsk2::Tarsk2Model>
    : chipkit::ModelMethods<tarsk2::Tarsk2Model, chipkit::SnakeCaseModelMethods> {};
