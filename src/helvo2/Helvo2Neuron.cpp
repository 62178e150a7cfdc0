#include "helvo2/Helvo2Neuron.h"

#include <sstream>

namespace helvo2 {

namespace {

struct LatchFlag {
  bool Helvo2Neuron::*flag;
  const char* label;
};

// Latch number i + 1 is row i.
constexpr std::array<LatchFlag, 14> LatchFlags{{
    {&Helvo2Neuron::latchSoDc, "SO_DC = "},
    {&Helvo2Neuron::latchSoAdaptation, "SO_ADAPTATION = "},
    {&Helvo2Neuron::latchSoifKill, "SOIF_KILL = "},
    {&Helvo2Neuron::latchCohoCaMem, "COHO_CA_MEM = "},
    {&Helvo2Neuron::latchHoEnable, "HO_ENABLE = "},
    {&Helvo2Neuron::latchHoSoDe, "HO_SO_DE = "},
    {&Helvo2Neuron::latchDeamAmpa, "DEAM_AMPA = "},
    {&Helvo2Neuron::latchDenmNmda, "DENM_NMDA = "},
    {&Helvo2Neuron::latchDeConductance, "DE_CONDUCTANCE = "},
    {&Helvo2Neuron::latchDeamAlpha, "DEAM_ALPHA = "},
    {&Helvo2Neuron::latchDenmAlpha, "DENM_ALPHA = "},
    {&Helvo2Neuron::latchDeMux, "DE_MUX = "},
    {&Helvo2Neuron::latchSoifType, "SOIF_TYPE = "},
    {&Helvo2Neuron::latchHoActive, "HO_ACTIVE = "},
}};

}  // namespace

bool Helvo2Neuron::getLatch(Latch latch) const {
  const auto number = static_cast<std::uint32_t>(latch);
  if (number < 1 || number > LatchFlags.size()) return false;
  return this->*LatchFlags[number - 1].flag;
}

std::uint32_t Helvo2Neuron::latchMask() const {
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < LatchFlags.size(); ++i)
    mask |= static_cast<std::uint32_t>(this->*LatchFlags[i].flag) << i;
  return mask;
}

bool Helvo2Neuron::validate(const util::NameFunction& context, std::ostream& out) const {
  bool valid = true;
  for (std::size_t i = 0; i < synapses.size(); ++i) {
    valid = synapses[i].validate([&] { return context() + ", synapse " + std::to_string(i); }, out) && valid;
  }
  for (std::size_t i = 0; i < destinations.size(); ++i) {
    valid = destinations[i].validate([&] { return context() + ", destination " + std::to_string(i); }, out,
                                     NeuronTagWidthBits) &&
            valid;
  }
  return valid;
}

std::string Helvo2Neuron::toString() const {
  std::ostringstream out;
  out << "destinations = [";
  for (const auto& destination : destinations) destination.toStream(out);
  out << "]\n" << std::boolalpha;
  for (const auto& latch : LatchFlags) out << latch.label << this->*latch.flag << '\n';
  return out.str();
}

}  // namespace helvo2
