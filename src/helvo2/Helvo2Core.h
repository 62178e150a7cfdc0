#pragma once

// One of the four cores of a helvo2 chip: its neurons, its monitor, its
// biases, the enables of its signals towards the slow ADC and three monitor
// buffer switches. Its index decides its generator and branches, its bits in
// the chip's registers and its SADC channels.

#include <array>
#include <cstdint>
#include <string>

#include "helvo2/Constants.h"
#include "helvo2/Helvo2Neuron.h"
#include "helvo2/Helvo2Parameter.h"
#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"

namespace helvo2 {

// One cookie per core index, drawn once per process.
const util::CookieMap<NumCores>& coreCookieMap();

struct Helvo2Core {
  // true: the signal is sampled.
  struct CoreSadcEnables {
    bool SoifMem = true;
    // Spelt so in stored configurations.
    bool SoifRefectory = true;
    bool SoadDpi = true;
    bool SocaDpi = true;
    bool DeamEdpi = true;
    bool DeamIdpi = true;
    bool DenmEdpi = true;
    bool DenmIdpi = true;
    bool DegaIdpi = true;
    bool DescIdpi = true;
    bool SyW42 = true;
    bool SyW21 = true;
    bool SohoSogain = true;
    bool SohoDegain = true;

    bool operator==(const CoreSadcEnables&) const = default;
    std::string toString() const;
  };

  std::array<Helvo2Neuron, NeuronsPerCore> neurons{};
  bool neuronMonitoringOn = false;
  std::uint8_t monitoredNeuron = 0;
  ParameterMap parameters;
  CoreSadcEnables sadcEnables;
  bool enableSyawStdbufAn = false;
  bool enablePulseExtenderMonitor1 = false;
  bool enablePulseExtenderMonitor2 = false;
  // Set by init (or read back with a stored core); zero in a bare record.
  std::uint32_t _id = 0;
  std::uint64_t _cookie = 0;

  // Gives the core its index, its cookie and its biases (kept where present).
  void init(std::uint32_t id);
  std::uint32_t getId() const { return _id; }
  bool validate(const util::NameFunction& context, std::ostream& out) const;
  // The core's share of its generator's SADC disable register: a bit for
  // every signal that is not sampled, one bit higher on the odd core.
  std::uint32_t getSadcEnableBits() const;
  // The core's share of AER register 7, at the positions the chip gives.
  std::uint32_t getMbeContrib(MonitorBufferEnableBits stdbuf, MonitorBufferEnableBits monitoring,
                              MonitorBufferEnableBits pulseExtender1,
                              MonitorBufferEnableBits pulseExtender2) const;
  std::string toString() const;

  bool operator==(const Helvo2Core&) const = default;
};

}  // namespace helvo2

// Registered with "_" for the inner "::", so that its Python class lies in
// the family's submodule next to its owner's.
template <>
struct ruvex::RegisterImplementation<helvo2::Helvo2Core::CoreSadcEnables> {
  static std::string registerName() { return "helvo2::Helvo2Core_CoreSadcEnables"; }
};

template <>
struct ruvex::MetaHolder<helvo2::Helvo2Core::CoreSadcEnables> {
  using T = helvo2::Helvo2Core::CoreSadcEnables;
  static constexpr auto members = std::make_tuple(
      member("SoifMem", &T::SoifMem), member("SoifRefectory", &T::SoifRefectory),
      member("SoadDpi", &T::SoadDpi), member("SocaDpi", &T::SocaDpi), member("DeamEdpi", &T::DeamEdpi),
      member("DeamIdpi", &T::DeamIdpi), member("DenmEdpi", &T::DenmEdpi), member("DenmIdpi", &T::DenmIdpi),
      member("DegaIdpi", &T::DegaIdpi), member("DescIdpi", &T::DescIdpi), member("SyW42", &T::SyW42),
      member("SyW21", &T::SyW21), member("SohoSogain", &T::SohoSogain), member("SohoDegain", &T::SohoDegain));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaFunctionHolder<helvo2::Helvo2Core::CoreSadcEnables> {
  static constexpr auto memberFuncs =
      std::make_tuple(method("__str__", &helvo2::Helvo2Core::CoreSadcEnables::toString));
};

template <>
struct ruvex::MetaHolder<helvo2::Helvo2Core> {
  using T = helvo2::Helvo2Core;
  static constexpr auto members = std::make_tuple(
      member("neurons", &T::neurons), member("neuronMonitoringOn", &T::neuronMonitoringOn),
      member("monitoredNeuron", &T::monitoredNeuron), member("parameters", &T::parameters),
      member("sadcEnables", &T::sadcEnables), member("enableSyawStdbufAn", &T::enableSyawStdbufAn),
      member("enablePulseExtenderMonitor1", &T::enablePulseExtenderMonitor1),
      member("enablePulseExtenderMonitor2", &T::enablePulseExtenderMonitor2), member("_id", &T::_id),
      member("_cookie", &T::_cookie));
  // No constructor for Python: a core takes its id and cookie from its chip.
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaFunctionHolder<helvo2::Helvo2Core> {
  using T = helvo2::Helvo2Core;
  static constexpr auto memberFuncs =
      std::make_tuple(method("getId", &T::getId), method("__str__", &T::toString));
};
