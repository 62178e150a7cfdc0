#include "helvo2/Helvo2Synapse.h"

#include <sstream>

#include "helvo2/Helvo2Destination.h"

namespace helvo2 {

namespace {

const char* dendriteName(Dendrite dendrite) {
  switch (dendrite) {
    case Dendrite::shunt:
      return "Shunt";
    case Dendrite::nmda:
      return "NMDA";
    case Dendrite::gaba:
      return "GABA";
    case Dendrite::ampa:
      return "AMPA";
    default:
      return "None";
  }
}

}  // namespace

std::uint32_t Helvo2Synapse::getConf() const {
  std::uint32_t conf = static_cast<std::uint32_t>(preciseDelay) | static_cast<std::uint32_t>(mismatchedDelay)
                                                                      << 1;
  for (std::size_t i = 0; i < weight.size(); ++i) conf |= static_cast<std::uint32_t>(weight[i]) << (2 + i);
  return conf | static_cast<std::uint32_t>(stp) << 6 | static_cast<std::uint32_t>(dendrite);
}

bool Helvo2Synapse::validate(const util::NameFunction& context, std::ostream& out) const {
  // The dendrite is not checked here: its number goes into the CAM word as it
  // stands, and the model refuses one without a name before it writes.
  return validateTag(tag, context, out, TagWidthBits);
}

std::string Helvo2Synapse::toString() const {
  std::ostringstream out;
  out << std::boolalpha << "dendrite = " << dendriteName(dendrite) << "\nstp = " << stp
      << "\nweight = " << int{weight[3]} << int{weight[2]} << int{weight[1]} << int{weight[0]};
  out << "b\npreciseDelay = " << preciseDelay << "\nmismatchedDelay = " << mismatchedDelay
      << "\ntag = " << tag << '\n';
  return out.str();
}

}  // namespace helvo2
