#pragma once

// The register generators of a tarsk chip and the translation of a whole
// configuration into the write events that configure it.

#include "tarsk/configuration/TarskConfiguration.h"
#include "tarsk/event/Events.h"

#define TALVO_TWIN tarsk
#define TALVO_TWIN_CONFIGURATION TarskConfiguration
#include "tarsk/twin/TranslationDeclarations.inc"
#undef TALVO_TWIN_CONFIGURATION
#undef TALVO_TWIN

namespace tarsk::event {

inline std::vector<InputEvent> tarskConfigurationToEvent(const configuration::TarskConfiguration& config) {
  return configurationToEvent(config);
}

inline void tarskConfigurationToEvent(const configuration::TarskConfiguration& config,
                                      std::vector<InputEvent>& out) {
  configurationToEvent(config, out);
}

}  // namespace tarsk::event
