#pragma once

#include <string>
#include <tuple>

#include "tarsk2/configuration/TarskConfiguration.h"

namespace tarsk2 {

// Whether the configuration can be sent to a chip, and the report of every
// violation found, one line each.
std::tuple<bool, std::string> validateConfiguration(configuration::TarskConfiguration config);

}  // namespace tarsk2
