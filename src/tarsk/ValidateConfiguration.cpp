/*
 * Forwards its own copy of the configuration to the twin report builder.
 */
#include "tarsk/ValidateConfiguration.h"

#include "tarsk/twin/ValidationReport.h"

namespace tarsk {

std::tuple<bool, std::string> validateConfiguration(configuration::TarskConfiguration config) {
  return twin::validationReport(config);
}

}  // namespace tarsk
