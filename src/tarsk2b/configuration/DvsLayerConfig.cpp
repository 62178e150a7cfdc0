/*
 * Checks the sensor layer's destinations, window and pooling one field at a time, gathering
 * messages instead of stopping at the first. How the fields fit together, such as cut against
 * origin, is not judged here.
 */
#include "tarsk2b/configuration/DvsLayerConfig.h"

#include "tarsk2b/configuration/Constants.h"
#include "util/Validators.h"

namespace tarsk2b::configuration {

bool validate(const DvsLayerDestination& destination, std::ostream& out) {
  // Nine CNN layers can receive, numbered 0 to 8. The enable flag is not consulted, so layer 9
  // fails even on a disabled destination.
  return util::reportIfNotInRange(static_cast<int>(destination.layer), 0, 8, "Destination Layer", out);
}

bool validate(const DvsLayerConfig& config, std::ostream& out) {
  bool valid = true;
  for (std::size_t j = 0; j < config.destinations.size(); ++j) {
    if (!validate(config.destinations[j], out)) {
      out << "DVS Destination[" << j << "] is configured incorrectly."
          << "\n";
      valid = false;
    }
  }
  // A braced list evaluates its entries from left to right, so each check runs and the messages
  // keep this order.
  const bool checks[] = {
      util::reportIfNotInRange(config.origin.y, DVS_MIN_ORDINATE, DVS_MAX_ORDINATE, "Origin y", out),
      util::reportIfNotInRange(config.origin.x, DVS_MIN_ORDINATE, DVS_MAX_ORDINATE, "Origin x", out),
      util::reportIfNotInArray(config.pooling.x, DVS_POOLING_VALUES, "Pooling x", out),
      util::reportIfNotInArray(config.pooling.y, DVS_POOLING_VALUES, "Pooling y", out),
      util::reportIfNotInRange(config.cut.y, DVS_MIN_ORDINATE, DVS_MAX_ORDINATE, "Cut y", out),
      util::reportIfNotInRange(config.cut.x, DVS_MIN_ORDINATE, DVS_MAX_ORDINATE, "Cut x", out),
  };
  for (const bool check : checks) valid = valid && check;
  return valid;
}

}  // namespace tarsk2b::configuration
