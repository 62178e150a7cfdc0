/*
 * Hands the family's validation and event translation to the configuration and event code, and
 * explicitly instantiates the chip model template for this family.
 */
#include "tarsk/TarskModel.h"

#include "chipkit/detail/ChipModelImpl.h"
#include "tarsk/event/Translation.h"

namespace tarsk {

bool TarskModelFamily::validate(const Configuration& config, std::ostream& report) {
  return configuration::validate(config, report);
}

std::vector<event::InputEvent> TarskModelFamily::translate(const Configuration& config) {
  return event::tarskConfigurationToEvent(config);
}

}  // namespace tarsk

template class chipkit::ChipModel<tarsk::TarskModelFamily>;
