/*
 * Unpacks event words into records by shifting and masking, and formats supply readings as text.
 */
#include "plexa/ModuleEvents.h"

#include <cstdio>

namespace plexa::modules::events {

namespace {

std::string measurementText(const char* kind, std::uint8_t channel, double value) {
  // "%f" of the largest double takes 309 digits before the point.
  char number[320];
  // The longest result is 309 digits, a sign, the point, six decimals and the terminator: 318
  // characters.
  std::snprintf(number, sizeof number, "%f", value);
  return std::string(kind) + " channel " + std::to_string(channel) + ", value " + number;
}

}  // namespace

std::string VoltageMeasurement::toString() const {
  return measurementText("VoltageMeasurement", channel, value);
}
std::string CurrentMeasurement::toString() const {
  return measurementText("CurrentMeasurement", channel, value);
}
std::string PowerMeasurement::toString() const { return measurementText("PowerMeasurement", channel, value); }

// The word 0x0000000510000C03 gives cluster 2, x 3, y 3 and timestamp 5; bits 20 to 26 are
// ignored.
ClusterEvent decodeClusterEvent(std::uint64_t word) {
  return ClusterEvent{
      static_cast<std::uint8_t>((word >> 27) & 0x1F), static_cast<std::uint16_t>(word & 0x3FF),
      static_cast<std::uint16_t>((word >> 10) & 0x3FF), static_cast<std::uint32_t>(word >> 32)};
}

// Bit 10 is the top bit of x, and the 0x3FE mask keeps it out of y: 0xC07 gives polarity 1, x 515,
// y 2.
AtisEvent decodeAtisEvent(std::uint32_t word) {
  return AtisEvent{static_cast<std::uint8_t>(word & 1), static_cast<std::uint16_t>((word >> 1) & 0x3FF),
                   static_cast<std::uint16_t>((word >> 10) & 0x3FE)};
}

}  // namespace plexa::modules::events
