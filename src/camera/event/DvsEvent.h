#pragma once

// One event of one camera pixel, as the cameras' readers turn the library's
// polarity events into it. It travels between camera-event nodes in batches,
// a shared vector each.

#include <cstdint>
#include <memory>
#include <tuple>
#include <vector>

#include "ruvex/Meta.h"

namespace camera::event {

struct DvsEvent {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  bool polarity = false;
  std::int64_t timestamp = 0;
};

using DvsEventBatch = std::shared_ptr<std::vector<DvsEvent>>;

}  // namespace camera::event

template <>
struct ruvex::MetaHolder<camera::event::DvsEvent> {
  using T = camera::event::DvsEvent;
  static constexpr auto members = std::make_tuple(member("x", &T::x), member("y", &T::y),
                                                  member("polarity", &T::polarity),
                                                  member("timestamp", &T::timestamp));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
