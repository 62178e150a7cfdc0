/*
 * Checks the settings of the sensor interface, packs them into three register words and prints
 * them. validate has to pass before getAercRegisterContent is used, because the packing either
 * cuts values down or lets them run into the next field without reporting it. Validation carries
 * on after a failure, so one call lists the problems of the scalar fields, the pixel destinations
 * and the filter together.
 */
#include "helvo2/Helvo2DvsInterface.h"

#include <sstream>
#include <stdexcept>

namespace helvo2 {

namespace {

// The largest shift that fits the two bits each axis has in register 0.
constexpr std::uint32_t MaxPoolingShift = 3;
// Register 0 keeps just a non-zero flag and a sign per axis, so a hop of 2 would be written as 1.
constexpr int MaxCopyHop = 1;

// 4 ns = 0, 8 ns = 1, 16 ns = 2, 32 ns = 3; the delay is validated before
// the register is written.
std::uint32_t delayCode(std::uint32_t delay_ns) {
  // The code is the position in the allowed list, so reordering that list changes what is written
  // to the register.
  for (std::uint32_t code = 0; code < allowedDavisReqAckBugfixDelays_ns.size(); ++code) {
    if (allowedDavisReqAckBugfixDelays_ns[code] == delay_ns) return code;
  }
  return 0;
}

// The switch has no default; a value outside the enumerators, such as one cast from an integer,
// falls through to "unknown".
const char* modeName(DvsMode mode) {
  switch (mode) {
    case DvsMode::Dvs128:
      return "Dvs128";
    case DvsMode::Davis240c:
      return "Davis240c";
    case DvsMode::Davis346:
      return "Davis346";
  }
  return "unknown";
}

}  // namespace

void throwBadRegister(AercRegister reg) {
  throw std::invalid_argument("Bad reg argument (" + std::to_string(static_cast<std::int32_t>(reg)) +
                              ") to getAercRegisterContent");
}

// Both bounds are inclusive. The message, with its context and name, is put together only when a
// value lies outside them.
template <class T>
bool Helvo2DvsInterface::validateXYPair(const util::Vec2<T>& pair, T low, T high,
                                        const util::NameFunction& context, const util::NameFunction& name,
                                        std::ostream& out) {
  const auto check = [&](T value, const char* axis) {
    if (value >= low && value <= high) return true;
    return util::reportIfNotInRange(value, low, high, context() + " DVS Interface: " + name() + axis, out);
  };
  // Both axes are checked before the results are combined, so a bad x doesn't hide a bad y.
  const bool x = check(pair.x, ".x");
  const bool y = check(pair.y, ".y");
  return x && y;
}

// The template's body is in this file, so other files can link only against the types instantiated
// here; a pair of another type needs its own line.
template bool Helvo2DvsInterface::validateXYPair<unsigned>(const util::Vec2<unsigned>&, unsigned, unsigned,
                                                           const util::NameFunction&,
                                                           const util::NameFunction&, std::ostream&);
template bool Helvo2DvsInterface::validateXYPair<int>(const util::Vec2<int>&, int, int,
                                                      const util::NameFunction&, const util::NameFunction&,
                                                      std::ostream&);

bool Helvo2DvsInterface::validate(const util::NameFunction& context, std::ostream& out) const {
  // Builds the name function for a field. The name is captured by copy because the parameter is
  // gone once the inner lambda is returned; context is captured by reference and outlives it.
  const auto field = [&](const char* name) {
    return [&, name] { return context() + " DVS Interface: " + name; };
  };
  // The bounds must have the pair's element type, as T is deduced from all three arguments: a
  // plain 0 would not compile here.
  bool valid = validateXYPair(
      poolingShift, 0u, MaxPoolingShift, context, [] { return "poolingShift"; }, out);
  valid = validateXYPair(
              copyHop, -MaxCopyHop, MaxCopyHop, context, [] { return "copyHop"; }, out) &&
          valid;
  valid = util::reportIfNotInArray(davisReqAckBugfixDelay_ns, allowedDavisReqAckBugfixDelays_ns,
                                   field("davisReqAckBugfixDelay_ns"), out) &&
          valid;
  valid = validateXYPair(
              origin, 0u, DvsCoordinateMax, context, [] { return "origin"; }, out) &&
          valid;
  valid = validateXYPair(
              max, 0u, DvsCoordinateMax, context, [] { return "max"; }, out) &&
          valid;
  for (std::size_t i = 0; i < pixelDestinations.size(); ++i) {
    valid = pixelDestinations[i].validate(
                [&] { return context() + " DVS Interface: pixelDestinations[" + std::to_string(i) + "]"; },
                out, NeuronTagWidthBits) &&
            valid;
  }
  if (filter.size() > DvsFilterSize) {
    valid = util::reportIfNotInRange<std::size_t, std::size_t>(filter.size(), 0, DvsFilterSize,
                                                               field("filter size")(), out) &&
            valid;
  }
  // Runs over the whole filter even when it is too long, and each message quotes the offending
  // pixel.
  for (const auto& pixel : filter) {
    valid = validateXYPair(
                pixel, 0u, DvsCoordinateMax, context, [&] { return "filter element " + pixel.toString(); },
                out) &&
            valid;
  }
  return valid;
}

std::uint32_t Helvo2DvsInterface::getAercRegisterContent(AercRegister reg) const {
  switch (static_cast<std::uint32_t>(reg)) {
    case 0:
      // dvsMode goes in unshifted, so its enumerator values must already lie in bits 1 and 2. Each
      // hop axis takes a non-zero bit and a sign bit: copyHop (-1, 1) sets bits 10, 11 and 12, or
      // 0x1C00. A delay of 16 ns has code 2 and adds 0x8000.
      return static_cast<std::uint32_t>(dropEvents) | static_cast<std::uint32_t>(dvsMode) |
             static_cast<std::uint32_t>(onEvents) << 3 | static_cast<std::uint32_t>(offEvents) << 4 |
             (poolingShift.x & 3u) << 5 | (poolingShift.y & 3u) << 7 |
             static_cast<std::uint32_t>(copyEvents) << 9 | static_cast<std::uint32_t>(copyHop.x != 0) << 10 |
             static_cast<std::uint32_t>(copyHop.x < 0) << 11 |
             static_cast<std::uint32_t>(copyHop.y != 0) << 12 |
             static_cast<std::uint32_t>(copyHop.y < 0) << 13 | delayCode(davisReqAckBugfixDelay_ns) << 14;
    // The pixel window: its first corner in register 1, its last in 2.
    case 1:
      // x takes the low nine bits and must stay below 512, or it would run into y. The corner x =
      // 3, y = 2 gives 2 * 512 + 3 = 1027.
      return origin.y << 9 | origin.x;
    case 2:
      return max.y << 9 | max.x;
    default:
      // Ends the default case by throwing, so no path leaves the function without a value.
      throwBadRegister(reg);
  }
}

// Covers the scalar settings and coordinate pairs; the pixel destinations and the filter are not
// printed. Hops carry their sign, as in (+1,-1), and showpos is cleared before the delay.
std::string Helvo2DvsInterface::toString() const {
  std::ostringstream out;
  out << std::boolalpha << "dropEvents = " << dropEvents << "\ndvsMode = " << modeName(dvsMode)
      << "\noffEvents = " << offEvents << "\nonEvents = " << onEvents
      << "\npoolingShift = " << poolingShift.toString() << "\ncopyEvents = " << copyEvents << "\ncopyHop = ("
      << std::showpos << copyHop.x << ',' << copyHop.y << std::noshowpos
      << ")\ndavisReqAckBugfixDelay = " << davisReqAckBugfixDelay_ns << "ns\norigin = " << origin.toString()
      << "\nmax = " << max.toString() << '\n';
  return out.str();
}

}  // namespace helvo2
