#pragma once

// The chip's input from an attached event camera: protocol, polarities,
// pooling, copying to a neighbour chip, the camera's request-acknowledge
// delay, a pixel window, a destination for each of the 4096 rows of the
// sensor lookup table and up to 64 filtered pixels. It supplies AER
// registers 0 to 2.

#include <array>
#include <cstdint>
#include <set>
#include <string>

#include "helvo2/Constants.h"
#include "helvo2/Helvo2Destination.h"
#include "ruvex/Meta.h"
#include "util/Validators.h"
#include "util/Vec2.h"

namespace helvo2 {

// Pixels ordered row by row: key y * 512 + x, equal keys are one pixel.
struct Helvo2DvsFilterVec2Comparator {
  bool operator()(const util::Vec2<unsigned>& a, const util::Vec2<unsigned>& b) const {
    return a.y * 512u + a.x < b.y * 512u + b.x;
  }
};

using Helvo2DvsFilter = std::set<util::Vec2<unsigned>, Helvo2DvsFilterVec2Comparator>;

inline constexpr std::array<std::uint32_t, 4> allowedDavisReqAckBugfixDelays_ns{4, 8, 16, 32};

struct Helvo2DvsInterface {
  bool dropEvents = false;
  DvsMode dvsMode = DvsMode::Dvs128;
  bool offEvents = false;
  bool onEvents = false;
  util::Vec2<unsigned> poolingShift{0, 0};
  bool copyEvents = false;
  util::Vec2<int> copyHop{0, 0};
  std::uint32_t davisReqAckBugfixDelay_ns = 4;
  util::Vec2<unsigned> origin{0, 0};
  util::Vec2<unsigned> max{0, 0};
  std::array<Helvo2Destination, NumDvsPixelDestinations> pixelDestinations{};
  Helvo2DvsFilter filter;

  bool validate(const util::NameFunction& context, std::ostream& out) const;
  // "<context> DVS Interface: <name>.x" and ".y" checked against [low, high].
  template <class T>
  static bool validateXYPair(const util::Vec2<T>& pair, T low, T high, const util::NameFunction& context,
                             const util::NameFunction& name, std::ostream& out);
  // Registers 0, 1 and 2; std::invalid_argument for any other.
  std::uint32_t getAercRegisterContent(AercRegister reg) const;
  std::string toString() const;

  bool operator==(const Helvo2DvsInterface&) const = default;
};

// std::invalid_argument "Bad reg argument (<reg>) to getAercRegisterContent".
[[noreturn]] void throwBadRegister(AercRegister reg);

}  // namespace helvo2

template <>
struct ruvex::MetaHolder<helvo2::Helvo2DvsInterface> {
  using T = helvo2::Helvo2DvsInterface;
  static constexpr auto members = std::make_tuple(
      member("dropEvents", &T::dropEvents), member("dvsMode", &T::dvsMode),
      member("offEvents", &T::offEvents), member("onEvents", &T::onEvents),
      member("poolingShift", &T::poolingShift), member("copyEvents", &T::copyEvents),
      member("copyHop", &T::copyHop), member("davisReqAckBugfixDelay_ns", &T::davisReqAckBugfixDelay_ns),
      member("origin", &T::origin), member("max", &T::max),
      member("pixelDestinations", &T::pixelDestinations), member("filter", &T::filter));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaFunctionHolder<helvo2::Helvo2DvsInterface> {
  static constexpr auto memberFuncs =
      std::make_tuple(method("__str__", &helvo2::Helvo2DvsInterface::toString));
};
