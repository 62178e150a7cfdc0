/*
 * Checks a configuration from the top down: the whole-chip validate runs the layer, filter and
 * factory checks in turn, and the factory check splits again into sensor core and filter. One
 * output stream is handed through every level, so the report lines appear in the order the checks
 * run, with a part's summary after its details. The util helpers return true for a permitted value
 * and otherwise write to the stream. Equality of configurations and a wrapper that returns the
 * report as a string are here as well.
 */
#include <sstream>

#include "dvs128/configuration/Constants.h"
#include "dvs128/configuration/Dvs128Configuration.h"
#include "util/Validators.h"

namespace dvs128::configuration {

bool validate(const DvsLayerConfig& config, std::ostream& out) {
  // Every check runs, so that the report names every violation at once.
  bool valid = util::reportIfNotInArray(config.destination, VALID_DESTINATIONS, "destination layer", out);
  // The helper is the right operand of &=, which does not short-circuit, so it runs and reports
  // even when valid is already false; valid = valid && ... would skip it.
  valid &= util::reportIfNotInArray(config.pooling.x, DVS_POOLING_VALUES, "Pooling x", out);
  valid &= util::reportIfNotInArray(config.pooling.y, DVS_POOLING_VALUES, "Pooling y", out);
  valid &= util::reportIfNotInRange(config.origin.y, DVS_MIN_ORDINATE, DVS_MAX_ORDINATE, "Origin y", out);
  valid &= util::reportIfNotInRange(config.origin.x, DVS_MIN_ORDINATE, DVS_MAX_ORDINATE, "Origin x", out);
  valid &= util::reportIfNotInRange(config.cut.y, DVS_MIN_ORDINATE, DVS_MAX_ORDINATE, "Cut y", out);
  valid &= util::reportIfNotInRange(config.cut.x, DVS_MIN_ORDINATE, DVS_MAX_ORDINATE, "Cut x", out);
  return valid;
}

// Sizes 0 to 7 pass on either axis, and 8 is reported.
bool validate(const DvsFilterConfig& config, std::ostream& out) {
  bool valid = util::reportIfNotInRange(config.filterSize.x, DVS_FILTER_FILTER_SIZE_MIN,
                                        DVS_FILTER_FILTER_SIZE_MAX, "filter size x", out);
  valid &= util::reportIfNotInRange(config.filterSize.y, DVS_FILTER_FILTER_SIZE_MIN,
                                    DVS_FILTER_FILTER_SIZE_MAX, "filter size y", out);
  return valid;
}

bool validate(const DvsCoreFactoryConfig& config, std::ostream& out) {
  // Binds the 0 to 15 range and the stream, leaving value and name to vary per call.
  const auto control = [&](std::uint8_t value, const char* name) {
    return util::reportIfNotInRange(value, DVS_CURRENT_CONTROL_MIN, DVS_CURRENT_CONTROL_MAX, name, out);
  };
  // Same for the output currents, with 0 to 63: a value of 20 passes here but would fail as a
  // control.
  const auto current = [&](std::uint8_t value, const char* name) {
    return util::reportIfNotInRange(value, DVS_SENSOR_IOUT_MIN, DVS_SENSOR_IOUT_MAX, name, out);
  };
  bool valid = control(config.currentControlP3, "Current control P3");
  valid &= control(config.currentControlP4, "Current control P4");
  valid &= control(config.currentControlP5, "Current control P5");
  valid &= control(config.currentControlP6, "Current control P6");
  valid &= control(config.currentControlP7, "Current control P7");
  valid &= current(config.currentOut1, "Current out 1");
  valid &= current(config.currentOut2, "Current out 2");
  valid &= current(config.currentOut3, "Current out 3");
  valid &= current(config.currentOut4, "Current out 4");
  valid &= util::reportIfNotInRange(config.iiReqBInternalDelay, MIN_IIREQBINTERNALDELAY,
                                    MAX_IIREQBINTERNALDELAY, "iiReqB internal delay", out);
  valid &= util::reportIfNotInRange(config.outReqBDelay, MIN_OUTREQBDELAY, MAX_OUTREQBDELAY, "out reqB delay",
                                    out);
  return valid;
}

bool validate(const DvsFilterFactoryConfig& config, std::ostream& out) {
  bool valid = util::reportIfNotInRange(config.clkPulseTiming, DVS_FILTER_PULSE_TIMING_MIN,
                                        DVS_FILTER_PULSE_TIMING_MAX, "clk pulse timing", out);
  valid &= util::reportIfNotInRange(config.readDataReadyTiming, DVS_FILTER_READ_DATA_READY_TIMING_MIN,
                                    DVS_FILTER_READ_DATA_READY_TIMING_MAX, "read data ready timing", out);
  valid &= util::reportIfNotInRange(config.clkSetupTiming, DVS_FILTER_CLK_SETUP_TIMING_MIN,
                                    DVS_FILTER_CLK_SETUP_TIMING_MAX, "clk setup timing", out);
  return valid;
}

bool validate(const FactoryConfig& config, std::ostream& out) {
  // Both results are taken before they are combined; joining the two calls directly with && would
  // leave the filter unchecked after a failure in the core.
  const bool dvs = validate(config.dvs, out);
  const bool filter = validate(config.filter, out);
  return dvs && filter;
}

bool validate(const Dvs128Configuration& config, std::ostream& out) {
  const bool layer = validate(config.dvsLayer, out);
  if (!layer) out << "DVS Layer is configured incorrectly.\n";
  const bool filter = validate(config.dvsFilter, out);
  if (!filter) out << "DVS Filter is configured incorrectly.\n";
  const bool factory = validate(config.factoryConfig, out);
  if (!factory) out << "Factory configuration is configured incorrectly.\n";
  return layer && filter && factory;
}

// Configurations that compare equal can still differ in validity, for instance when one of them
// has currentControlP3 at 16.
bool operator==(const Dvs128Configuration& a, const Dvs128Configuration& b) {
  return a.dvsLayer == b.dvsLayer && a.dvsFilter == b.dvsFilter;
}

}  // namespace dvs128::configuration

namespace dvs128 {

std::tuple<bool, std::string> validateConfiguration(configuration::Dvs128Configuration config) {
  std::ostringstream report;
  const bool valid = configuration::validate(config, report);
  // A valid configuration gives true and an empty string, since lines are written only for
  // violations.
  return {valid, report.str()};
}

}  // namespace dvs128
