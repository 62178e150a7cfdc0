/*
 * Checks a whole configuration and returns the verdict together with the collected report text.
 */
#include "tarsk2b/ValidateConfiguration.h"

#include <sstream>

namespace tarsk2b {

std::tuple<bool, std::string> validateConfiguration(configuration::TarskConfiguration config) {
  std::ostringstream report;
  const bool valid = configuration::validate(config, report);
  return {valid, report.str()};
}

}  // namespace tarsk2b
