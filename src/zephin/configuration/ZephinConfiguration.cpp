/*
 * Checks a whole chip configuration by running the check of each stage and joining the results.
 * The stages share one output stream, and validateConfiguration captures it as a string.
 */
#include "zephin/configuration/ZephinConfiguration.h"

#include <sstream>

namespace zephin::configuration {

bool validate(const ZephinConfiguration& config, std::ostream& out) {
  // Counted once up front, because the input, readout and debug checks need the sizes of stages
  // other than their own.
  const std::uint64_t reservoir = getReservoirNeuronCount(config.reservoir);
  const std::uint64_t outputs = getOutputNeuronCount(config.readout);
  // Every part runs, so that the report lists every violation.
  const bool input = validate(config.input, reservoir, config.synapse2_enable, out);
  const bool reservoirValid = validate(config.reservoir, config.synapse2_enable, out);
  const bool readout = validate(config.readout, reservoir, out);
  const bool debug = validate(config.debug, reservoir, outputs, out);
  // The operands are finished results, so short-circuiting here skips no check.
  return input && reservoirValid && readout && debug;
}

}  // namespace zephin::configuration

namespace zephin {

std::tuple<bool, std::string> validateConfiguration(const configuration::ZephinConfiguration& config) {
  std::ostringstream report;
  const bool valid = configuration::validate(config, report);
  return {valid, report.str()};
}

}  // namespace zephin
