/*
 * Supplies the tarsk2b hooks of the shared chip model by forwarding validation and translation to
 * the family's own functions.
 */
#include "tarsk2b/Tarsk2bModel.h"

#include "chipkit/detail/ChipModelImpl.h"
#include "tarsk2b/registers/ConfigToEventTranslator.h"

namespace tarsk2b {

bool Tarsk2bModelFamily::validate(const Configuration& config, std::ostream& report) {
  return configuration::validate(config, report);
}

std::vector<event::InputEvent> Tarsk2bModelFamily::translate(const Configuration& config) {
  return event::tarskConfigurationToEvent(config);
}

}  // namespace tarsk2b

// Instantiates the model's members here, where ChipModelImpl.h is included.
template class chipkit::ChipModel<tarsk2b::Tarsk2bModelFamily>;
