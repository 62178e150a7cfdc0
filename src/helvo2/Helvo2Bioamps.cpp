/*
 * Fills the bioamp biases with their table rows on construction, checks a configuration and packs
 * its switches, gain and routes into register contents. The biases are not part of those
 * registers; they live in parameter maps, one common and one per channel, that all belong to PG2.
 * getAercRegisterContent only masks its fields, so validate has to run first if an excessive gain
 * is to be reported and not cut to two bits.
 */
#include "helvo2/Helvo2Bioamps.h"

#include <sstream>

#include "helvo2/Helvo2DvsInterface.h"

namespace helvo2 {

namespace {

constexpr std::uint32_t RouteFieldMask = 0x7FFF;

}  // namespace

Helvo2Bioamps::Helvo2Bioamps() {
  initParameterMap(commonParameters, BioampCommonParameterInfo, ParamGen::PG2);
  const auto rows = static_cast<std::uint8_t>(BioampChannelParameterInfo.size());
  for (std::uint8_t channel = 0; channel < NumBioampChannels; ++channel) {
    // All channels share one table, and each channel's branch ids are moved up by a whole table
    // length so that they do not overlap. If the table had 10 rows, id 3 would become 23 for
    // channel 2. The cast is needed because the sum is computed as int.
    initParameterMap(channelParameters[channel], BioampChannelParameterInfo, ParamGen::PG2,
                     [=](std::uint8_t id) { return static_cast<std::uint8_t>(id + channel * rows); });
  }
}

bool Helvo2Bioamps::validate(const util::NameFunction& context, std::ostream& out) const {
  bool valid = validateParameters(
      commonParameters, [&] { return context() + " bioamps common parameters"; }, out);
  for (std::size_t channel = 0; channel < channelParameters.size(); ++channel) {
    // The check stands to the left of && valid so that it still runs after an earlier failure, and
    // one call reports the problems of all channels. The gain and route checks keep the same
    // order.
    valid = validateParameters(
                channelParameters[channel],
                [&] { return context() + " bioamps channel [" + std::to_string(channel) + "]"; }, out) &&
            valid;
  }
  // Compared here first so that the message text is built only for a gain that is out of range.
  if (gain > MaxBacAmpCoreGain) {
    valid = util::reportIfNotInRange(gain, 0u, MaxBacAmpCoreGain, context() + "Bioamps: gain", out) && valid;
  }
  for (std::size_t i = 0; i < route.size(); ++i) {
    valid = route[i].validate([&] { return context() + "Bioamps route[" + std::to_string(i) + "]"; }, out,
                              BioampRouteTagWidthBits) &&
            valid;
  }
  return valid;
}

std::uint32_t Helvo2Bioamps::getAercRegisterContent(AercRegister reg) const {
  switch (static_cast<std::uint32_t>(reg)) {
    case 3:
      // Bit 0 is the power-down, bits 1 and 2 the gain, bit 3 separateParameters and bits 10 to 15
      // the monitors; bits 4 to 9 stay zero. Power-down with gain 2 and separateParameters gives 1
      // + 4 + 8 = 13.
      return static_cast<std::uint32_t>(paramGen2Powerdown) | (gain & 3u) << 1 |
             static_cast<std::uint32_t>(separateParameters) << 3 |
             static_cast<std::uint32_t>(monitorChannelThuc) << 10 |
             static_cast<std::uint32_t>(monitorChannelThdc) << 11 |
             static_cast<std::uint32_t>(monitorChannelQfruc) << 12 |
             static_cast<std::uint32_t>(monitorChannelOruc) << 13 |
             static_cast<std::uint32_t>(monitorChannelOsuc) << 14 |
             static_cast<std::uint32_t>(monitorChannelOauc) << 15;
    case 4:
      // Each route is cut to 15 bits, so route[0] stays in bits 0 to 14 and cannot spill into
      // route[1] in bits 15 to 29.
      return (static_cast<std::uint32_t>(route[0].toBits()) & RouteFieldMask) |
             (static_cast<std::uint32_t>(route[1].toBits()) & RouteFieldMask) << 15;
    default:
      throwBadRegister(reg);
  }
}

std::string Helvo2Bioamps::toString() const {
  std::ostringstream out;
  // The monitor labels below are spelled in capitals, as in THUC, and differ from the member
  // names, so a rename of a member does not carry over to this text.
  out << parameterMapToString(commonParameters, "");
  for (std::size_t channel = 0; channel < channelParameters.size(); ++channel) {
    out << parameterMapToString(channelParameters[channel], "Channel " + std::to_string(channel) + " ");
  }
  out << std::boolalpha << "paramGen2Powerdown = " << paramGen2Powerdown << "\ngain = " << gain
      << "\nseparateParameters = " << separateParameters << "\nmonitorChannelTHUC = " << monitorChannelThuc
      << "\nmonitorChannelTHDC = " << monitorChannelThdc << "\nmonitorChannelQFRUC = " << monitorChannelQfruc
      << "\nmonitorChannelORUC = " << monitorChannelOruc << "\nmonitorChannelOSUC = " << monitorChannelOsuc
      << "\nmonitorChannelOAUC = " << monitorChannelOauc << "\nroute[0] = " << route[0].toString()
      << "\nroute[1] = " << route[1].toString() << '\n';
  return out.str();
}

}  // namespace helvo2
