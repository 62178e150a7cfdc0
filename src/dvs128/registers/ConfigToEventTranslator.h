#pragma once

// A dvs128 configuration as the register writes that put it on the chip. The
// translation does not validate, but a value wider than its place in its
// register raises std::invalid_argument naming the record, member and value,
// and nothing is appended.

#include <vector>

#include "dvs128/configuration/Dvs128Configuration.h"
#include "dvs128/event/Events.h"

namespace dvs128::event {

// The 20 register writes, sensor core first (registers 0, 1 and 16 to 28),
// then the filter block (32 to 36).
std::vector<InputEvent> dvs128ConfigurationToEvent(const configuration::Dvs128Configuration& config);

// Appends the sensor core's 15 register writes.
void dvsLayerConfigToEvent(const configuration::DvsLayerConfig& layer,
                           const configuration::DvsCoreFactoryConfig& factory,
                           const configuration::DvsDebugConfig& debug, std::vector<InputEvent>& out);

// Appends the filter block's 5 register writes.
void dvsFilterConfigToEvent(const configuration::DvsFilterConfig& filter,
                            const configuration::DvsFilterFactoryConfig& factory,
                            const configuration::FilterDebugConfig& debug, std::vector<InputEvent>& out);

}  // namespace dvs128::event
