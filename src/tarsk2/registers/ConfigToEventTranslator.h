#pragma once

// The translation of a tarsk2 configuration into the ordered input events
// that configure the chip: the register writes of the nine CNN layers with
// their weight, bias and neuron-state memory writes, then the readout, input
// interface and sensor layer registers.

#include <vector>

#include "tarsk2/configuration/TarskConfiguration.h"
#include "tarsk2/event/InputEvents.h"

namespace tarsk2::event {

// The events of a whole configuration. Nothing is validated here: the model
// validates once before it translates. A kill mask with fewer elements than
// its value tensor fails with std::out_of_range, and no event is returned
// then.
std::vector<InputEvent> tarskConfigurationToEvent(const configuration::TarskConfiguration& config);

// The 15 sensor-layer register writes (layer 15, indices 0 to 15 without 10).
void dvsLayerConfigToEvent(const configuration::DvsLayerConfig& dvs,
                           const configuration::DvsCoreFactoryConfig& factory,
                           const configuration::DvsDebugConfig& debug, std::vector<InputEvent>& out);

}  // namespace tarsk2::event
