#pragma once

// Divides the coordinates of every event: y by the first coefficient, x by
// the second. The quotient is truncated toward zero and kept to its low 16
// bits (no rounding, no clamping to the sensor). A quotient beyond the signed
// 32-bit range (a tiny coefficient) counts as that range's nearest end,
// instead of a conversion whose result the language leaves open.

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "camera/event/DvsEvent.h"
#include "graph/nodes/BatchMerge.h"
#include "graph/nodes/FilterNode.h"
#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"

namespace graph::nodes {

// (a / c, b / d), unchecked: a zero divisor gives an infinite or not-a-number
// part.
inline std::pair<double, double> rescalingCoefficient(double a, double b, double c, double d) {
  return {a / c, b / d};
}

namespace detail {

inline bool usableCoefficient(double coefficient) noexcept {
  return std::isfinite(coefficient) && coefficient > 0.0;
}

inline std::uint16_t rescaledCoordinate(std::uint16_t coordinate, double coefficient) noexcept {
  using Limits = std::numeric_limits<std::int32_t>;
  // The coefficient is finite and above 0, so the quotient is neither
  // negative nor not a number; below the limit the conversion itself
  // truncates toward zero, with no call to trunc per coordinate.
  const double quotient = static_cast<double>(coordinate) / coefficient;
  if (quotient < static_cast<double>(Limits::max()) + 1.0) {
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(quotient));
  }
  return static_cast<std::uint16_t>(Limits::max());
}

}  // namespace detail

template <class E>
class EventRescaleNode : public FilterNode<std::shared_ptr<std::vector<E>>> {
 public:
  // A coefficient of 0, below 0 or not finite would put every event at one
  // end of the coordinate range; it is refused and the node left unchanged.
  void setRescalingCoefficients(double first, double second) {
    if (!detail::usableCoefficient(first) || !detail::usableCoefficient(second)) {
      std::ostringstream message;
      message << "Rescaling coefficients must be finite and above 0 (first = " << first
              << ", second = " << second << ")";
      throw std::invalid_argument(message.str());
    }
    std::lock_guard lock(mutex);
    firstCoefficient = first;
    secondCoefficient = second;
  }

  void reset() { setRescalingCoefficients(1.0, 1.0); }

  // Merges every queued batch into one and forwards it; a step that has no
  // event to pass on sends nothing, so that an idle graph sends nothing and
  // an undrained destination does not fill up with empty batches.
  void apply() override {
    std::lock_guard lock(mutex);
    auto rescaled = detail::mergeQueuedBatches(
        *this->inputChannel, [](const E&) { return true; },
        [this](E& event) {
          event.x = detail::rescaledCoordinate(event.x, secondCoefficient);
          event.y = detail::rescaledCoordinate(event.y, firstCoefficient);
        });
    if (rescaled->empty()) {
      this->removeExpiredDestinations();
      return;
    }
    this->forwardResult(std::move(rescaled));
  }

 private:
  std::mutex mutex;
  double firstCoefficient = 1.0;
  double secondCoefficient = 1.0;
};

}  // namespace graph::nodes

template <>
struct ruvex::RegisterImplementation<graph::nodes::EventRescaleNode<camera::event::DvsEvent>> {
  static std::string registerName() { return "graph::nodes::DvsEventRescale"; }
};

template <class E>
struct ruvex::MetaHolder<graph::nodes::EventRescaleNode<E>> {
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<vessa::NodeInterface>;
};

template <class E>
struct ruvex::MetaFunctionHolder<graph::nodes::EventRescaleNode<E>> {
  using Node = graph::nodes::EventRescaleNode<E>;
  static constexpr auto memberFuncs = std::make_tuple(
      method("setRescalingCoefficients", &Node::setRescalingCoefficients,
             parameters("y_divisor", "x_divisor")),
      method("reset", &Node::reset), method("getInputChannel", &Node::getInput),
      method("addDestination", overload<BoxedPtr>(&Node::addDestination), parameters("destination")),
      method("removeDestination", overload<BoxedPtr>(&Node::removeDestination), parameters("destination")));
};
