#pragma once

// Which of a chip's 64 SADC channels carries which signal. Channel b (0-31)
// is bit b of generator PG1's SADC register (cores 2 and 3), channel 32 + b
// bit b of PG0's (cores 0 and 1).

#include <cstdint>
#include <string>

#include "helvo2/Constants.h"

namespace helvo2 {

inline constexpr std::uint32_t NoSadcChannel = 0xFFFFFFFF;

// The channel's description; null for channels from 64 on.
const char* getSadcDescription(std::uint32_t channel);
// The channel of a core signal ("SOIF_MEM", ...); NoSadcChannel when none.
std::uint32_t sadcLookupAerAddress(const std::string& name, std::uint32_t core);
// The channel of an NCCF signal of an SADC group; NoSadcChannel when none.
std::uint32_t sadcLookupAerAddressNccf(const std::string& name, std::uint32_t group, ParamGen generator);

}  // namespace helvo2
