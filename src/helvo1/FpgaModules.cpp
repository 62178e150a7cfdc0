#include "helvo1/FpgaModules.h"

#include <stdexcept>
#include <string>

namespace helvo1 {

namespace {

// A value wider than its field would reach the neighbouring fields of the
// stimulus word, and so another core, neuron or chip; it is refused instead.
unsigned checkedField(std::uint16_t value, unsigned width, const char* name) {
  if (value >= (1U << width)) {
    throw std::invalid_argument(std::string("FpgaSpikeEvent ") + name + " " + std::to_string(value) +
                                " does not fit in the " + std::to_string(width) +
                                " bits of its stimulus word");
  }
  return value;
}

}  // namespace

std::uint16_t fpgaSpikeEventToBitwise(const FpgaSpikeEvent& event) {
  const unsigned coreMask = checkedField(event.coreMask, 4, "coreMask");
  const unsigned neuronId = checkedField(event.neuronId, 10, "neuronId");
  const unsigned targetChip = checkedField(event.targetChip, 2, "targetChip");
  const unsigned word = coreMask | ((neuronId >> 8) & 3U) << 4 | (neuronId & 0xFFU) << 6 | targetChip << 14;
  return static_cast<std::uint16_t>(word);
}

}  // namespace helvo1
