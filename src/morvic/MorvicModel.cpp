/*
 * Plugs the morvic configuration's validation and translation into the shared chip model and
 * instantiates that model once for the morvic family.
 */
#include "morvic/MorvicModel.h"

#include "chipkit/detail/ChipModelImpl.h"
#include "morvic/event/Translation.h"

namespace morvic {

bool MorvicModelFamily::validate(const Configuration& config, std::ostream& report) {
  return configuration::validate(config, report);
}

std::vector<event::InputEvent> MorvicModelFamily::translate(const Configuration& config) {
  return event::morvicConfigurationToEvent(config);
}

}  // namespace morvic

template class chipkit::ChipModel<morvic::MorvicModelFamily>;
