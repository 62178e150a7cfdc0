#include "helvo1/FpgaModules.h"

#include "chipkit/BitField.h"

namespace helvo1 {

namespace {

// A value wider than its field would reach the neighbouring fields of the
// stimulus word, and so another core, neuron or chip; it is refused instead.
unsigned checkedField(std::uint16_t value, unsigned width, const char* name) {
  return static_cast<unsigned>(
      chipkit::checkedField(value, width, "FpgaSpikeEvent", name, "its stimulus word"));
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
