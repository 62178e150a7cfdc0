/*
 * Turns one core's settings into its share of the chip's registers, and checks and prints them.
 * init comes first: the index it stores picks the generator and branches of the biases, shifts the
 * SADC bits and names the core in messages, while the cookie it copies from the process-wide map
 * is what validate later compares. One table of signals drives both the printed SADC enables and
 * their register bits, so the two can't drift apart.
 */
#include "helvo2/Helvo2Core.h"

#include <sstream>
#include <stdexcept>

namespace helvo2 {

namespace {

// Ties an enable flag to its register bit and its printed label.
struct SadcSignal {
  bool Helvo2Core::CoreSadcEnables::*flag;
  SadcEnableBits bit;
  const char* label;
};

using E = Helvo2Core::CoreSadcEnables;
// Row order sets the printed order, while the register position comes from the bit column. The
// array size must match the rows: a missing row would be zero-filled, leaving a null member
// pointer that the loops would follow.
constexpr std::array<SadcSignal, 14> SadcSignals{{
    {&E::SoifMem, SadcEnableBits::SoifMem, "SOIF_MEM = "},
    {&E::SoifRefectory, SadcEnableBits::SoifRefractory, "SOIF_REFRACTORY = "},
    {&E::SoadDpi, SadcEnableBits::SoadDpi, "SOAD_DPI = "},
    {&E::SocaDpi, SadcEnableBits::SocaDpi, "SOCA_DPI = "},
    {&E::DeamEdpi, SadcEnableBits::DeamEdpi, "DEAM_EDPI = "},
    {&E::DeamIdpi, SadcEnableBits::DeamIdpi, "DEAM_IDPI = "},
    {&E::DenmEdpi, SadcEnableBits::DenmEdpi, "DENM_EDPI = "},
    {&E::DenmIdpi, SadcEnableBits::DenmIdpi, "DENM_IDPI = "},
    {&E::DegaIdpi, SadcEnableBits::DegaIdpi, "DEGA_IDPI = "},
    {&E::DescIdpi, SadcEnableBits::DescIdpi, "DESC_IDPI = "},
    {&E::SyW42, SadcEnableBits::SyW42, "SY_W42 = "},
    {&E::SyW21, SadcEnableBits::SyW21, "SY_W21 = "},
    {&E::SohoSogain, SadcEnableBits::SohoSogain, "SOHO_SOGAIN = "},
    {&E::SohoDegain, SadcEnableBits::SohoDegain, "SOHO_DEGAIN = "},
}};

// Widened before the shift; a false flag gives 0 at whatever position.
std::uint32_t bitAt(bool flag, MonitorBufferEnableBits position) {
  return static_cast<std::uint32_t>(flag) << static_cast<std::uint32_t>(position);
}

}  // namespace

// A function-local static, so the map exists even if another file's static initialiser asks for it
// first.
const util::CookieMap<NumCores>& coreCookieMap() {
  static const util::CookieMap<NumCores> map{util::DrawnFromRandomDevice{}};
  return map;
}

// Made at the library's load, before any thread of it runs.
[[maybe_unused]] const util::CookieMap<NumCores>& coreCookieMapAtLoad = coreCookieMap();

std::string Helvo2Core::CoreSadcEnables::toString() const {
  std::ostringstream out;
  out << std::boolalpha;
  for (const auto& signal : SadcSignals) out << signal.label << this->*signal.flag << '\n';
  return out.str();
}

void Helvo2Core::init(std::uint32_t id) {
  _id = id;
  _cookie = coreCookieMap().cookies.at(id);
  // Cores 0 and 1 share generator 0, cores 2 and 3 generator 1; the odd core of a pair gets each
  // branch number with its lowest bit flipped. Core 3 thus uses generator 1 and turns branch 0
  // into 1.
  const std::uint8_t flip = static_cast<std::uint8_t>(id & 1);
  initParameterMap(parameters, CoreSpecificParameterInfo, static_cast<ParamGen>(id / 2),
                   [flip](std::uint8_t branch) { return static_cast<std::uint8_t>(branch ^ flip); });
}

// A cookie mismatch doesn't end the check: neurons and biases are still examined, so one call
// reports as much as it can.
bool Helvo2Core::validate(const util::NameFunction& context, std::ostream& out) const {
  bool valid = util::reportIfCookieMismatch(
      _cookie, coreCookieMap(), _id, [&] { return context() + " core id " + std::to_string(_id); }, out);
  const auto coreContext = [&] { return context() + " core " + std::to_string(_id); };
  for (std::size_t i = 0; i < neurons.size(); ++i) {
    valid =
        neurons[i].validate([&] { return coreContext() + ", neuron " + std::to_string(i); }, out) && valid;
  }
  return validateParameters(parameters, coreContext, out) && valid;
}

std::uint32_t Helvo2Core::getSadcEnableBits() const {
  std::uint32_t bits = 0;
  for (const auto& signal : SadcSignals) {
    // Inverted on purpose: a set bit switches sampling off, so a core with every signal enabled
    // yields 0.
    if (!(sadcEnables.*signal.flag)) bits |= 1u << static_cast<std::uint32_t>(signal.bit);
  }
  // Core 2 shifts by 0 and core 3 by 1, which lets the two cores of a generator share one
  // register.
  return bits << (_id & 1);
}

std::uint32_t Helvo2Core::getMbeContrib(MonitorBufferEnableBits stdbuf, MonitorBufferEnableBits monitoring,
                                        MonitorBufferEnableBits pulseExtender1,
                                        MonitorBufferEnableBits pulseExtender2) const {
  return bitAt(enableSyawStdbufAn, stdbuf) | bitAt(neuronMonitoringOn, monitoring) |
         bitAt(enablePulseExtenderMonitor1, pulseExtender1) |
         bitAt(enablePulseExtenderMonitor2, pulseExtender2);
}

std::string Helvo2Core::toString() const {
  std::ostringstream out;
  // The cast prints monitoredNeuron as a number; a std::uint8_t would go out as a character, 65 as
  // "A".
  out << std::boolalpha << "Core " << _id << ":\nneuronMonitoringOn = " << neuronMonitoringOn
      << "\nmonitoredNeuron = " << static_cast<int>(monitoredNeuron) << '\n'
      << parameterMapToString(parameters, "") << sadcEnables.toString()
      << "enableSYAW_STDBUF_AN = " << enableSyawStdbufAn
      << "\nenablePulseExtenderMonitor1 = " << enablePulseExtenderMonitor1
      << "\nenablePulseExtenderMonitor2 = " << enablePulseExtenderMonitor2 << '\n';
  return out.str();
}

}  // namespace helvo2
