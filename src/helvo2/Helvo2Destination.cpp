/*
 * Packs a destination into its routing code, checks its ranges and prints it. Packing masks
 * nothing, so an out-of-range hop or tag would spill into neighbouring fields; validate has to
 * pass before toBits is used.
 */
#include "helvo2/Helvo2Destination.h"

#include <cstdlib>
#include <sstream>

#include "helvo2/Constants.h"

namespace helvo2 {

namespace {

// Sign and magnitude, not two's complement: -2 becomes 2 | 8 = 0xA. The magnitude has three bits,
// so above 7 it would run into the sign.
std::uint64_t hopBits(std::int32_t hop) {
  const std::uint64_t magnitude = static_cast<std::uint64_t>(std::llabs(hop));
  return magnitude | (hop < 0 ? 0x8u : 0u);
}

}  // namespace

// Cores 0 and 2, hops +1 and -2 and tag 5 give 0x5 | 0x10 | 0xA00 | 0x5000 = 0x5A15.
std::uint64_t Helvo2Destination::toBits() const {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < core.size(); ++i) bits |= static_cast<std::uint64_t>(core[i]) << i;
  return bits | hopBits(xHop) << 4 | hopBits(yHop) << 8 | static_cast<std::uint64_t>(tag) << 12;
}

bool validateTag(std::uint32_t tag, const util::NameFunction& context, std::ostream& out,
                 std::uint32_t width) {
  // Computed in 64 bits, so that even a width of 32 is a valid shift; width 11 gives 2047.
  const std::uint64_t max = (std::uint64_t{1} << width) - 1;
  if (tag <= max) return true;
  return util::reportIfNotInRange<std::uint64_t, std::uint64_t>(tag, 0, max, context() + ": Tag", out);
}

bool Helvo2Destination::validate(const util::NameFunction& context, std::ostream& out,
                                 std::uint32_t tagBits) const {
  bool valid = true;
  // Tested here first, so the context text is built only for a failure.
  if (xHop < -MaxHop || xHop > MaxHop) {
    valid = util::reportIfNotInRange(xHop, -MaxHop, MaxHop, context() + ": xHop", out) && valid;
  }
  if (yHop < -MaxHop || yHop > MaxHop) {
    valid = util::reportIfNotInRange(yHop, -MaxHop, MaxHop, context() + ": yHop", out) && valid;
  }
  return validateTag(tag, context, out, tagBits) && valid;
}

std::ostream& Helvo2Destination::toStream(std::ostream& out) const {
  out << '{';
  for (int i = 3; i >= 0; --i) out << (core[static_cast<std::size_t>(i)] ? static_cast<char>('0' + i) : '-');
  // showpos sticks to the caller's stream, so it is cleared after the hops; a zero hop prints as
  // +0.
  out << '(' << std::showpos << xHop << ',' << yHop << std::noshowpos << ')' << tag << '}';
  return out;
}

std::string Helvo2Destination::toString() const {
  std::ostringstream out;
  toStream(out);
  return out.str();
}

}  // namespace helvo2
