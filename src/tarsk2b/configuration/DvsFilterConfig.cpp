/*
 * Checks that both sides of the pixel filter's size lie in 0 to 7.
 */
#include "tarsk2b/configuration/DvsFilterConfig.h"

#include "tarsk2b/configuration/Constants.h"
#include "util/Validators.h"

namespace tarsk2b::configuration {

bool validate(const DvsFilterConfig& config, std::ostream& out) {
  // Both sides are checked before the results are joined, so a bad x does not hide the message
  // about a bad y.
  const bool x = util::reportIfNotInRange(config.filterSize.x, MIN_DVS_FILTER_SIZE, MAX_DVS_FILTER_SIZE,
                                          "Dvs filter size x", out);
  const bool y = util::reportIfNotInRange(config.filterSize.y, MIN_DVS_FILTER_SIZE, MAX_DVS_FILTER_SIZE,
                                          "Dvs filter size y", out);
  return x && y;
}

}  // namespace tarsk2b::configuration
