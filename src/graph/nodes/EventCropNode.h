#pragma once

// Keeps the events inside a rectangular region of interest and moves them to
// coordinates relative to the region's top-left corner. Both corners belong
// to the region. Until a region is set, and after reset, every event passes
// unchanged.

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "camera/event/DvsEvent.h"
#include "graph/nodes/BatchMerge.h"
#include "graph/nodes/FilterNode.h"
#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"

namespace graph::nodes {

namespace detail {

// Throws when the corners do not span a region: the columns are checked
// first, so corners wrong in both directions report the columns.
inline void validateROIVertices(std::int32_t xtl, std::int32_t ytl, std::int32_t xbr, std::int32_t ybr) {
  if (xtl >= xbr) {
    std::ostringstream message;
    message << "First column (xtl = " << xtl << ") is greater (or equal) than last column (xbr = " << xbr
            << ")\n";
    throw std::runtime_error(message.str());
  }
  if (ytl >= ybr) {
    std::ostringstream message;
    message << "First row (ytl = " << ytl << ") is greater (or equal) than last row (ybr = " << ybr << ")\n";
    throw std::runtime_error(message.str());
  }
}

// A region of interest, both corners included; the unsigned coordinates
// compare by value with the signed bounds. The widest region holds every
// event.
struct CropRegion {
  std::int32_t xtl = INT32_MIN, ytl = INT32_MIN, xbr = INT32_MAX, ybr = INT32_MAX;

  template <class E>
  bool contains(const E& event) const noexcept {
    const std::int32_t x = event.x;
    const std::int32_t y = event.y;
    // Four comparisons and no branch: a filter loop over events runs through
    // it without a jump that depends on the event.
    return (xtl <= x) & (x <= xbr) & (ytl <= y) & (y <= ybr);
  }
};

// Whether an event lies inside the region.
template <class E>
std::function<bool(const E&)> eventCropPredicate(std::int32_t xtl, std::int32_t ytl, std::int32_t xbr,
                                                 std::int32_t ybr) {
  return [region = CropRegion{xtl, ytl, xbr, ybr}](const E& event) { return region.contains(event); };
}

}  // namespace detail

template <class E>
class EventCropNode : public FilterNode<std::shared_ptr<std::vector<E>>> {
 public:
  void setROI(std::int32_t xtl, std::int32_t ytl, std::int32_t xbr, std::int32_t ybr) {
    detail::validateROIVertices(xtl, ytl, xbr, ybr);
    std::lock_guard lock(mutex);
    region = detail::CropRegion{xtl, ytl, xbr, ybr};
    originX = xtl;
    originY = ytl;
  }

  void reset() {
    std::lock_guard lock(mutex);
    region = detail::CropRegion{};
    originX = 0;
    originY = 0;
  }

  // Merges every queued batch into one and forwards it; a step that has no
  // event to pass on sends nothing, so that an idle graph sends nothing and
  // an undrained destination does not fill up with empty batches.
  void apply() override {
    std::lock_guard lock(mutex);
    // The region and origin by value: the loop keeps them in registers
    // instead of reading them back after every event it writes.
    auto kept = detail::mergeQueuedBatches(
        *this->inputChannel, [region = region](const E& event) { return region.contains(event); },
        [x = originX, y = originY](E& event) {
          event.x = static_cast<std::uint16_t>(event.x - x);
          event.y = static_cast<std::uint16_t>(event.y - y);
        });
    if (kept->empty()) {
      this->removeExpiredDestinations();
      return;
    }
    this->forwardResult(std::move(kept));
  }

 private:
  std::mutex mutex;
  detail::CropRegion region;
  std::int32_t originX = 0;
  std::int32_t originY = 0;
};

}  // namespace graph::nodes

template <>
struct ruvex::RegisterImplementation<graph::nodes::EventCropNode<camera::event::DvsEvent>> {
  static std::string registerName() { return "graph::nodes::DvsEventCrop"; }
};

template <class E>
struct ruvex::MetaHolder<graph::nodes::EventCropNode<E>> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<vessa::NodeInterface>;
};

template <class E>
struct ruvex::MetaFunctionHolder<graph::nodes::EventCropNode<E>> {
  using Node = graph::nodes::EventCropNode<E>;
  static constexpr auto memberFuncs = std::make_tuple(
      method("setROI", &Node::setROI, parameters("xtl", "ytl", "xbr", "ybr")), method("reset", &Node::reset),
      method("getInputChannel", &Node::getInput),
      method("addDestination", overload<BoxedPtr>(&Node::addDestination), parameters("destination")),
      method("removeDestination", overload<BoxedPtr>(&Node::removeDestination), parameters("destination")));
};
