#pragma once

// Where the events of a neuron, a sensor pixel or a bioamp channel go: the
// cores of the chip reached by an x and y hop, and the tag they carry.

#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>

#include "ruvex/Meta.h"
#include "util/Validators.h"

namespace helvo2 {

struct Helvo2Destination {
  std::array<bool, 4> core{};
  std::int32_t xHop = 0;
  std::int32_t yHop = 0;
  std::uint32_t tag = 0;

  // The 23-bit code of the routing words: core mask in bits 0-3, x hop
  // magnitude and sign in bits 4-7, y hop in bits 8-11, tag from bit 12.
  std::uint64_t toBits() const;
  bool operator==(const Helvo2Destination&) const = default;
  bool validate(const util::NameFunction& context, std::ostream& out, std::uint32_t tagBits) const;
  // "{-21-(+1,-2)5}": the cores from 3 down to 0, the hops, the tag.
  std::ostream& toStream(std::ostream& out) const;
  std::string toString() const;
};

// "<context>: Tag must be in [0,2^width-1]. Actual: <tag>" unless it fits.
bool validateTag(std::uint32_t tag, const util::NameFunction& context, std::ostream& out,
                 std::uint32_t width);

// Compared as bytes by the model.
static_assert(std::has_unique_object_representations_v<Helvo2Destination>);

}  // namespace helvo2

template <>
struct ruvex::MetaHolder<helvo2::Helvo2Destination> {
  using T = helvo2::Helvo2Destination;
  static constexpr auto members = std::make_tuple(member("core", &T::core), member("xHop", &T::xHop),
                                                  member("yHop", &T::yHop), member("tag", &T::tag));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaFunctionHolder<helvo2::Helvo2Destination> {
  static constexpr auto memberFuncs =
      std::make_tuple(method("__str__", &helvo2::Helvo2Destination::toString));
};
