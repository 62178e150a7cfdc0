/*
 * Checks the two mode selectors of the readout layer, each against 0 to 3.
 */
#include "tarsk2b/configuration/ReadoutConfig.h"

#include "tarsk2b/configuration/Constants.h"
#include "util/Validators.h"

namespace tarsk2b::configuration {

bool validate(const ReadoutConfig& config, std::ostream& out) {
  // Kept in a variable, as is the second result, so that both selectors are reported when both are
  // out of range.
  const bool interpretation =
      util::reportIfNotInRange(config.inputAddressInterpretation, MIN_INPUT_ADDRESS_INTERPRETATION_MODE,
                               MAX_INPUT_ADDRESS_INTERPRETATION_MODE, "Input address interpretation", out);
  const bool selection = util::reportIfNotInRange(config.p2sInputSelection, MIN_P2S_INPUT_MODE,
                                                  MAX_P2S_INPUT_MODE, "P2S input mode", out);
  return interpretation && selection;
}

}  // namespace tarsk2b::configuration
