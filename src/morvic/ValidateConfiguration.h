#pragma once

#include <string>
#include <tuple>

#include "morvic/configuration/MorvicConfiguration.h"

namespace morvic {

// Whether the configuration can be sent to a chip, and the report of every
// violation found (empty for a valid one).
std::tuple<bool, std::string> validateConfiguration(configuration::MorvicConfiguration config);

}  // namespace morvic
