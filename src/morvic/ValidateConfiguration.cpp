/*
 * Passes a by-value configuration to the shared report builder and returns its result.
 */
#include "morvic/ValidateConfiguration.h"

#include "tarsk/twin/ValidationReport.h"

namespace morvic {

std::tuple<bool, std::string> validateConfiguration(configuration::MorvicConfiguration config) {
  return tarsk::twin::validationReport(config);
}

}  // namespace morvic
