#pragma once

// A neuron of a helvo2 core: its 64 synapses, its four destinations and its
// fourteen latch flags (latches 1 to 14, in declaration order).

#include <array>
#include <string>

#include "helvo2/Constants.h"
#include "helvo2/Helvo2Destination.h"
#include "helvo2/Helvo2Synapse.h"
#include "ruvex/Meta.h"

namespace helvo2 {

struct Helvo2Neuron {
  std::array<Helvo2Synapse, SynapsesPerNeuron> synapses{};
  std::array<Helvo2Destination, TagsPerNeuron> destinations{};
  bool latchSoDc = false;
  bool latchSoAdaptation = false;
  bool latchSoifKill = false;
  bool latchCohoCaMem = false;
  bool latchHoEnable = false;
  bool latchHoSoDe = false;
  bool latchDeamAmpa = false;
  bool latchDenmNmda = false;
  bool latchDeConductance = false;
  bool latchDeamAlpha = false;
  bool latchDenmAlpha = false;
  bool latchDeMux = false;
  bool latchSoifType = false;
  bool latchHoActive = false;

  // Latches 1-14 give their flag; the monitor (0), which the core holds, and
  // any other number give false.
  bool getLatch(Latch latch) const;
  // Bit L - 1 holds latch L (1-14).
  std::uint32_t latchMask() const;
  bool operator==(const Helvo2Neuron&) const = default;
  bool validate(const util::NameFunction& context, std::ostream& out) const;
  std::string toString() const;
};

}  // namespace helvo2

template <>
struct ruvex::MetaHolder<helvo2::Helvo2Neuron> {
  using T = helvo2::Helvo2Neuron;
  static constexpr auto members = std::make_tuple(
      member("synapses", &T::synapses), member("destinations", &T::destinations),
      member("latchSoDc", &T::latchSoDc), member("latchSoAdaptation", &T::latchSoAdaptation),
      member("latchSoifKill", &T::latchSoifKill), member("latchCohoCaMem", &T::latchCohoCaMem),
      member("latchHoEnable", &T::latchHoEnable), member("latchHoSoDe", &T::latchHoSoDe),
      member("latchDeamAmpa", &T::latchDeamAmpa), member("latchDenmNmda", &T::latchDenmNmda),
      member("latchDeConductance", &T::latchDeConductance), member("latchDeamAlpha", &T::latchDeamAlpha),
      member("latchDenmAlpha", &T::latchDenmAlpha), member("latchDeMux", &T::latchDeMux),
      member("latchSoifType", &T::latchSoifType), member("latchHoActive", &T::latchHoActive));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaFunctionHolder<helvo2::Helvo2Neuron> {
  static constexpr auto memberFuncs = std::make_tuple(method("__str__", &helvo2::Helvo2Neuron::toString));
};
