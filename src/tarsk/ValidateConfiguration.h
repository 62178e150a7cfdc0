#pragma once

#include <string>
#include <tuple>

#include "tarsk/configuration/TarskConfiguration.h"

namespace tarsk {

// Whether the configuration can be sent to a chip, and the report of every
// violation found (empty for a valid one).
std::tuple<bool, std::string> validateConfiguration(configuration::TarskConfiguration config);

}  // namespace tarsk
