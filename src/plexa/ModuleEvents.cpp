#include "plexa/ModuleEvents.h"

namespace plexa::modules::events {

ClusterEvent decodeClusterEvent(std::uint64_t word) {
  return ClusterEvent{static_cast<std::uint8_t>((word >> 27) & 0x1F), static_cast<std::uint16_t>(word & 0x3FF),
                      static_cast<std::uint16_t>((word >> 10) & 0x3FF), static_cast<std::uint32_t>(word >> 32)};
}

AtisEvent decodeAtisEvent(std::uint32_t word) {
  return AtisEvent{static_cast<std::uint8_t>(word & 1), static_cast<std::uint16_t>((word >> 1) & 0x3FF),
                   static_cast<std::uint16_t>((word >> 10) & 0x3FE)};
}

}  // namespace plexa::modules::events
