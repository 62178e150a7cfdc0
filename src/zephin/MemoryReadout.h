#pragma once

// The chip memory ranges that the chip module reads out while the chip runs:
// the neuron-state memories of the configuration's monitors.

#include <cstdint>
#include <vector>

#include "zephin/configuration/ZephinConfiguration.h"

namespace zephin {

struct MemoryRange {
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  bool operator==(const MemoryRange&) const = default;
};

// One range per present monitor, in the order Vmem, Isyn, Isyn2, spike, each
// clipped to the neurons its memory holds.
std::vector<MemoryRange> zephinConfigToMemoryReadout(const configuration::ZephinConfiguration& config);

}  // namespace zephin
