#pragma once

// The event record of the visualiser: what the viewer's plots draw and what
// the event stream carries between processes as raw 40-byte records, so its
// layout is fixed.

#include <cstddef>
#include <cstdint>

namespace ostrel {

struct Event {
  // 1 for sensor pixel events of the chips that have a sensor, else 0.
  std::uint64_t kind = 0;
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  std::uint64_t layer = 0;
  std::uint32_t timestamp = 0;
  // The polarity of a sensor event or the feature of a spike.
  std::uint32_t polarity = 0;

  constexpr Event() = default;
  constexpr Event(std::uint64_t kind, std::uint64_t row, std::uint64_t column, std::uint64_t layer,
                  std::uint32_t timestamp, std::uint32_t polarity)
      : kind(kind), row(row), column(column), layer(layer), timestamp(timestamp), polarity(polarity) {}

  bool operator==(const Event&) const = default;
};

static_assert(sizeof(Event) == 40);
static_assert(offsetof(Event, kind) == 0);
static_assert(offsetof(Event, row) == 8);
static_assert(offsetof(Event, column) == 16);
static_assert(offsetof(Event, layer) == 24);
static_assert(offsetof(Event, timestamp) == 32);
static_assert(offsetof(Event, polarity) == 36);

}  // namespace ostrel
