/*
 * Compares debug configurations and checks their numeric fields against the chip's limits. The
 * check of the whole configuration calls the part checks, which write their own messages to the
 * stream, and joins the results without stopping at the first failure.
 */
#include "tarsk2b/configuration/DebugConfig.h"

#include "tarsk2b/configuration/Constants.h"
#include "util/Validators.h"

namespace tarsk2b::configuration {

// Written out by hand to leave out the filter: two configurations that differ just in
// filter.monitorTag compare equal.
bool operator==(const DebugConfig& a, const DebugConfig& b) {
  return a.dvs == b.dvs && a.inputInterface == b.inputInterface && a.cnnLayersConfig == b.cnnLayersConfig &&
         a.readout == b.readout;
}

bool validate(const DvsFilterDebugConfig& config, std::ostream& out) {
  return util::reportIfNotInRange(config.monitorTag, DVS_FILTER_MONITOR_TAG_MIN, DVS_FILTER_MONITOR_TAG_MAX,
                                  "Dvs filter monitor tag", out);
}

// The other fields are booleans and have no range to check.
bool validate(const DvsDebugConfig& config, std::ostream& out) {
  return util::reportIfNotInRange(config.digSensorTest, MIN_DIG_SENSOR_TEST, MAX_DIG_SENSOR_TEST,
                                  "Dig sensor test", out);
}

bool validate(const CnnLayerDebugConfig& config, std::ostream& out) {
  constexpr auto lo = CNN_BIST_READ_TIMING_MIN, hi = CNN_BIST_READ_TIMING_MAX;
  // Each result is stored before the three are joined, so one bad timing does not hide the
  // messages for the others. Putting the calls straight into the && would stop at the first
  // failure.
  const bool kernel =
      util::reportIfNotInRange(config.kernelBistReadTiming, lo, hi, "Kernel BIST read timing", out);
  const bool leak = util::reportIfNotInRange(config.leakBistReadTiming, lo, hi, "Leak BIST read timing", out);
  const bool neuron =
      util::reportIfNotInRange(config.neuronBistReadTiming, lo, hi, "Neuron BIST read timing", out);
  return kernel && leak && neuron;
}

bool validate(const DebugConfig& config, std::ostream& out) {
  bool valid = true;
  for (std::size_t n = 0; n < config.cnnLayersConfig.size(); ++n) {
    if (!validate(config.cnnLayersConfig[n], out)) {
      // The layer check does not know its index, so the number is added here, after the detailed
      // messages.
      out << "Layer [" << n << "] is configured incorrectly.\n";
      valid = false;
    }
  }
  // The input interface and readout parts hold just booleans, so they need no check here.
  const bool dvs = validate(config.dvs, out);
  const bool filter = validate(config.filter, out);
  return valid && dvs && filter;
}

}  // namespace tarsk2b::configuration
