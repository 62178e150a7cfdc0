/*
 * Ties the tarsk2 validation and event translation to the generic chip model and instantiates that
 * model.
 */
#include "tarsk2/Tarsk2Model.h"

#include <utility>

#include "chipkit/detail/ChipModelImpl.h"
#include "tarsk2/registers/ConfigToEventTranslator.h"

namespace tarsk2 {

bool Tarsk2ModelFamily::validate(const Configuration& config, std::ostream& report) {
  // The qualifier is needed: a bare validate would find this member and call itself without end.
  return configuration::validate(config, report);
}

std::vector<event::InputEvent> Tarsk2ModelFamily::translate(const Configuration& config) {
  return event::tarskConfigurationToEvent(config);
}

// The base takes the pointer first; by then the parameter is empty, so the model gets its
// reference from ownedDevice.
Tarsk2Model::Tarsk2Model(std::unique_ptr<Tarsk2DeviceAPIInterface> device)
    : OwnedDevice{std::move(device)}, ChipModel(*OwnedDevice::ownedDevice) {}

}  // namespace tarsk2

// Counterpart of the header's extern declaration, which keeps including files from instantiating
// the model themselves.
template class chipkit::ChipModel<tarsk2::Tarsk2ModelFamily>;
