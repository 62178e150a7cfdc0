#include "helvo1/FpgaModules.h"

namespace helvo1 {

std::uint16_t fpgaSpikeEventToBitwise(const FpgaSpikeEvent& event) {
  const unsigned word = event.coreMask | ((event.neuronId >> 8) & 3U) << 4 | (event.neuronId & 0xFFU) << 6 |
                        static_cast<unsigned>(event.targetChip) << 14;
  return static_cast<std::uint16_t>(word);
}

}  // namespace helvo1
