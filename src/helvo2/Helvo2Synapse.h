#pragma once

// One of the 64 content-addressed synapses of a neuron: the tag it listens to
// and how it acts on the neuron.

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

#include "helvo2/Constants.h"
#include "ruvex/Meta.h"
#include "util/Validators.h"

namespace helvo2 {

struct Helvo2Synapse {
  Dendrite dendrite = Dendrite::none;
  bool stp = false;
  // Element 0 is the lowest weight bit.
  std::array<bool, 4> weight{};
  bool preciseDelay = false;
  bool mismatchedDelay = false;
  // Fills the gap before `tag`: a synapse has no padding, so that the model
  // compares a neuron's synapses as bytes. Not reflected; always zero.
  std::array<std::uint8_t, 3> unused{};
  std::uint32_t tag = 0;

  // The 11-bit CAM configuration: delays in bits 0-1, weight in 2-5, stp in
  // 6, the dendrite's own bit in 7-10.
  std::uint32_t getConf() const;
  bool operator==(const Helvo2Synapse&) const = default;
  bool validate(const util::NameFunction& context, std::ostream& out) const;
  std::string toString() const;
};

static_assert(std::has_unique_object_representations_v<Helvo2Synapse>);

}  // namespace helvo2

template <>
struct ruvex::MetaHolder<helvo2::Helvo2Synapse> {
  using T = helvo2::Helvo2Synapse;
  static constexpr auto members =
      std::make_tuple(member("dendrite", &T::dendrite), member("stp", &T::stp), member("weight", &T::weight),
                      member("preciseDelay", &T::preciseDelay),
                      member("mismatchedDelay", &T::mismatchedDelay), member("tag", &T::tag));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaFunctionHolder<helvo2::Helvo2Synapse> {
  static constexpr auto memberFuncs = std::make_tuple(method("__str__", &helvo2::Helvo2Synapse::toString));
};
