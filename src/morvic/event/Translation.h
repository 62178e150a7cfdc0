#pragma once

// The register generators of a morvic chip and the translation of a whole
// configuration into the write events that configure it (those of the tarsk
// design, on the morvic types).

#include "morvic/configuration/MorvicConfiguration.h"
#include "morvic/event/Events.h"

#define TALVO_TWIN morvic
#define TALVO_TWIN_CONFIGURATION MorvicConfiguration
#include "tarsk/twin/TranslationDeclarations.inc"
#undef TALVO_TWIN_CONFIGURATION
#undef TALVO_TWIN

namespace morvic::event {

inline std::vector<InputEvent> morvicConfigurationToEvent(const configuration::MorvicConfiguration& config) {
  return configurationToEvent(config);
}

inline void morvicConfigurationToEvent(const configuration::MorvicConfiguration& config,
                                       std::vector<InputEvent>& out) {
  configurationToEvent(config, out);
}

}  // namespace morvic::event
