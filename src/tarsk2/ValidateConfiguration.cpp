/*
 * Collects the validation's text in a string stream and returns it with the verdict.
 */
#include "tarsk2/ValidateConfiguration.h"

#include <sstream>

namespace tarsk2 {

std::tuple<bool, std::string> validateConfiguration(configuration::TarskConfiguration config) {
  std::ostringstream report;
  // Has to run before the text is read from the stream below.
  const bool valid = configuration::validate(config, report);
  return {valid, report.str()};
}

}  // namespace tarsk2
