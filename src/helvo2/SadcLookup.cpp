/*
 * Translates between SADC channel numbers and signals: a table indexed by channel gives
 * descriptions, and two lookups go from a signal name to its channel, one by core and one by group
 * and generator. Both lookups work out the PG1 channel first and add 32 for PG0. The table and the
 * lookups are kept separately, so a change to the channel layout has to be made in both.
 */
#include "helvo2/SadcLookup.h"

#include <array>
#include <map>

namespace helvo2 {

namespace {

// The position is the channel number, so the order matters: entries 0 to 31 belong to PG1 and 32
// to 63 repeat the same signals for PG0, with cores 0 and 1 in place of 2 and 3.
constexpr std::array<const char*, NumSadcChannels> SadcDescriptions{
    "NCCF_EXTIN_VI group 0 PG1",
    "Core2 SOIF_MEM",
    "Core3 SOIF_MEM",
    "Core2 SOIF_REFRACTORY",
    "Core3 SOIF_REFRACTORY",
    "NCCF_CAL_REFBIAS_V group1 PG1",
    "Core2 SOAD_DPI",
    "Core3 SOAD_DPI",
    "Core2 SOCA_DPI",
    "Core3 SOCA_DPI",
    "Core2 DEAM_EDPI",
    "Core3 DEAM_EDPI",
    "Core2 DEAM_IDPI",
    "Core3 DEAM_IDPI",
    "Core2 DENM_EDPI",
    "Core3 DENM_EDPI",
    "Core2 DENM_IDPI",
    "Core3 DENM_IDPI",
    "Core2 DEGA_IDPI",
    "Core3 DEGA_IDPI",
    "Core2 DESC_IDPI",
    "Core3 DESC_IDPI",
    "NCCF_CAL_REFBIAS_V group2 PG1",
    "Core2 SY_W42",
    "Core3 SY_W42",
    "Core2 SY_W21",
    "Core3 SY_W21",
    "Core2 SOHO_SOGAIN",
    "Core3 SOHO_SOGAIN",
    "Core2 SOHO_DEGAIN",
    "Core3 SOHO_DEGAIN",
    "NCCF_EXTIN_VI group2 PG1",
    "NCCF_EXTIN_VI group0 PG0",
    "Core0 SOIF_MEM",
    "Core1 SOIF_MEM",
    "Core0 SOIF_REFRACTORY",
    "Core1 SOIF_REFRACTORY",
    "NCCF_CAL_REFBIAS_V group1 PG0",
    "Core0 SOAD_DPI",
    "Core1 SOAD_DPI",
    "Core0 SOCA_DPI",
    "Core1 SOCA_DPI",
    "Core0 DEAM_EDPI",
    "Core1 DEAM_EDPI",
    "Core0 DEAM_IDPI",
    "Core1 DEAM_IDPI",
    "Core0 DENM_EDPI",
    "Core1 DENM_EDPI",
    "Core0 DENM_IDPI",
    "Core1 DENM_IDPI",
    "Core0 DEGA_IDPI",
    "Core1 DEGA_IDPI",
    "Core0 DESC_IDPI",
    "Core1 DESC_IDPI",
    "NCCF_CAL_REFBIAS_V group2 PG0",
    "Core0 SY_W42",
    "Core1 SY_W42",
    "Core0 SY_W21",
    "Core1 SY_W21",
    "Core0 SOHO_SOGAIN",
    "Core1 SOHO_SOGAIN",
    "Core0 SOHO_DEGAIN",
    "Core1 SOHO_DEGAIN",
    "NCCF_EXTIN_VI group2 PG0",
};

constexpr std::uint32_t Pg0ChannelOffset = 32;

const std::map<std::string, SadcEnableBits>& nonNccfNameToEnBitsMap() {
  static const std::map<std::string, SadcEnableBits> map{
      {"SOIF_MEM", SadcEnableBits::SoifMem},       {"SOIF_REFRACTORY", SadcEnableBits::SoifRefractory},
      {"SOAD_DPI", SadcEnableBits::SoadDpi},       {"SOCA_DPI", SadcEnableBits::SocaDpi},
      {"DEAM_EDPI", SadcEnableBits::DeamEdpi},     {"DEAM_IDPI", SadcEnableBits::DeamIdpi},
      {"DENM_EDPI", SadcEnableBits::DenmEdpi},     {"DENM_IDPI", SadcEnableBits::DenmIdpi},
      {"DEGA_IDPI", SadcEnableBits::DegaIdpi},     {"DESC_IDPI", SadcEnableBits::DescIdpi},
      {"SY_W42", SadcEnableBits::SyW42},           {"SY_W21", SadcEnableBits::SyW21},
      {"SOHO_SOGAIN", SadcEnableBits::SohoSogain}, {"SOHO_DEGAIN", SadcEnableBits::SohoDegain},
  };
  return map;
}

// Made at the library's load, before any thread of it runs.
[[maybe_unused]] const auto& nonNccfNameToEnBitsMapAtLoad = nonNccfNameToEnBitsMap();

}  // namespace

// The text is a string literal, so the pointer stays valid and must not be freed.
const char* getSadcDescription(std::uint32_t channel) {
  return channel < SadcDescriptions.size() ? SadcDescriptions[channel] : nullptr;
}

std::uint32_t sadcLookupAerAddress(const std::string& name, std::uint32_t core) {
  if (core >= NumCores) return NoSadcChannel;
  const auto& map = nonNccfNameToEnBitsMap();
  const auto found = map.find(name);
  if (found == map.end()) return NoSadcChannel;
  // The enumerator serves as the channel of the even core, and the odd core follows it directly.
  // With an enumerator of 1, core 3 gives 1 + 1 = 2, and core 1 gives 2 + 32 = 34.
  const std::uint32_t channel = static_cast<std::uint32_t>(found->second) + (core & 1);
  return core < 2 ? channel + Pg0ChannelOffset : channel;
}

std::uint32_t sadcLookupAerAddressNccf(const std::string& name, std::uint32_t group, ParamGen generator) {
  std::uint32_t bit = NoSadcChannel;
  if (name == "NCCF_EXTIN_VI") {
    // Each signal exists for two groups only; another group leaves the marker in place.
    bit = group == 0 ? 0 : group == 2 ? 31 : NoSadcChannel;
  } else if (name == "NCCF_CAL_REFBIAS_V") {
    bit = group == 1 ? 5 : group == 2 ? 22 : NoSadcChannel;
  }
  // The marker has to be caught before the offset is added: 0xFFFFFFFF + 32 wraps to 31, which is
  // a real channel.
  if (bit == NoSadcChannel) return NoSadcChannel;
  switch (generator) {
    case ParamGen::PG1:
      return bit;
    case ParamGen::PG0:
      // For example, NCCF_CAL_REFBIAS_V of group 2 has bit 22 and so channel 54 here.
      return bit + Pg0ChannelOffset;
    default:
      return NoSadcChannel;
  }
}

}  // namespace helvo2
