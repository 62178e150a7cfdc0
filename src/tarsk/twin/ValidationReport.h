#pragma once

#include <sstream>
#include <string>
#include <tuple>

namespace tarsk::twin {

// Whether a configuration of either twin family can be sent to a chip, and
// the report of every violation found, as the family's validate writes it.
template <class Configuration>
std::tuple<bool, std::string> validationReport(const Configuration& config) {
  std::ostringstream report;
  const bool valid = validate(config, report);
  return {valid, report.str()};
}

}  // namespace tarsk::twin
