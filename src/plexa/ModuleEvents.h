#pragma once

#include <cstdint>
#include <variant>

namespace plexa::modules::events {

struct ClusterEvent {
  std::uint8_t clusterId = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint32_t timestamp = 0;
  bool operator==(const ClusterEvent&) const = default;
};

struct AtisEvent {
  std::uint8_t polarity = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
};

struct VoltageMeasurement {
  std::uint8_t channel = 0;
  double value = 0;
};
struct CurrentMeasurement {
  std::uint8_t channel = 0;
  double value = 0;
};
struct PowerMeasurement {
  std::uint8_t channel = 0;
  double value = 0;
};

using Measurement = std::variant<VoltageMeasurement, CurrentMeasurement, PowerMeasurement>;

// Cluster event word: bits 0-9 x, 10-19 y, 27-31 cluster id, 32-63 timestamp.
ClusterEvent decodeClusterEvent(std::uint64_t word);
// ATIS event word: bit 0 polarity, bits 1-10 x, and y = (word >> 10) & 0x3FE, so
// bit 0 of y is always 0 (the sensor's rows come in pairs).
AtisEvent decodeAtisEvent(std::uint32_t word);

}  // namespace plexa::modules::events
