/*
 * Forwards the dvs128 family's validation and translation hooks to free functions of the
 * configuration and event namespaces.
 */
#include "dvs128/Dvs128Model.h"

#include "chipkit/detail/ChipModelImpl.h"
#include "dvs128/registers/ConfigToEventTranslator.h"

namespace dvs128 {

bool Dvs128ModelFamily::validate(const Configuration& config, std::ostream& report) {
  return configuration::validate(config, report);
}

std::vector<event::InputEvent> Dvs128ModelFamily::translate(const Configuration& config) {
  return event::dvs128ConfigurationToEvent(config);
}

}  // namespace dvs128

// Explicit instantiation: the model's members are compiled here, from the definitions visible at
// this point.
template class chipkit::ChipModel<dvs128::Dvs128ModelFamily>;
