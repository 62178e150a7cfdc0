#pragma once

// The 40-bit words that configure a helvo2 chip and feed it spikes, the one
// place that knows their layout. A builder refuses a value wider than its
// field with std::out_of_range instead of letting it spill into the next
// field; the model builds words only from validated configurations and
// bounded loop counters, so it never meets the refusal.

#include <cstdint>

#include "helvo2/Constants.h"
#include "helvo2/Helvo2Destination.h"
#include "helvo2/Helvo2Parameter.h"

namespace helvo2 {

class EventGenerators {
 public:
  static std::uint64_t genProgramCamEvent(std::uint32_t core, std::uint32_t neuron, std::uint32_t synapse,
                                          std::uint32_t tag, std::uint32_t configuration);
  static std::uint64_t genProgramR1LutEvent(std::uint32_t core, std::uint32_t neuron, std::uint32_t tagIndex,
                                            const Helvo2Destination& destination);
  static std::uint64_t genProgramDvsLutEvent(std::uint32_t row, const Helvo2Destination& destination);
  static std::uint64_t genProgramDvsFilterEvent(std::uint32_t row, std::uint32_t x, std::uint32_t y);
  static std::uint64_t genParamGenEvent(const Helvo2Parameter& parameter);
  static std::uint64_t genInputSpikeEvent(const Helvo2Destination& destination);
  static std::uint64_t genAerControlEvent(AercRegister reg, std::uint32_t value);
  static std::uint64_t genConfigLatchEvent(std::uint32_t core, std::uint32_t neuron, Latch latch);
  static std::uint64_t genResetLatchesEvent(std::uint32_t core, Latch latch);
};

}  // namespace helvo2
