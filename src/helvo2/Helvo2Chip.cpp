/*
 * Sets up, checks and encodes the configuration of a whole chip by combining its cores, DVS
 * interface and bioamps with the chip's own maps and switches. Cores 0 and 1 go with generator PG0
 * and cores 2 and 3 with PG1, a pairing that the constructor, the SADC registers 5 and 6 and the
 * parameter texts all follow. Register contents are computed afresh from the current fields at
 * each call, so nothing has to be refreshed after a change. Conflicts between cores or between
 * generators are caught only by validate, not during encoding.
 */
#include "helvo2/Helvo2Chip.h"

#include <sstream>

namespace helvo2 {

namespace {

using M = MonitorBufferEnableBits;

// Positions in register 7 of (stdbuf, monitoring, pulse extender 1, pulse
// extender 2), per core.
constexpr std::array<std::array<M, 4>, NumCores> MonitorBufferPositions{{
    {M{2}, M{4}, M{10}, M{11}},
    {M{3}, M{5}, M{12}, M{13}},
    {M{0}, M{6}, M{14}, M{15}},
    {M{1}, M{7}, M{16}, M{17}},
}};

// The NCCF signals of one generator in its SADC disable register.
std::uint32_t nccfDisableBits(bool extinGroup0, bool refbiasGroup1, bool refbiasGroup2, bool extinGroup2) {
  // The register disables signals, so each enable is inverted: all four true give 0, all four
  // false give 0x80400021. Bits 0, 5, 22 and 31 are the ones that SadcEnableBits leaves free for
  // both cores of a pair. The casts to an unsigned type come before the shifts, so bit 31 is not a
  // sign bit.
  return static_cast<std::uint32_t>(!extinGroup0) | static_cast<std::uint32_t>(!refbiasGroup1) << 5 |
         static_cast<std::uint32_t>(!refbiasGroup2) << 22 | static_cast<std::uint32_t>(!extinGroup2) << 31;
}

}  // namespace

std::string Helvo2Chip::ConfigSadcEnables::toString() const {
  std::ostringstream out;
  out << std::boolalpha << "NCCF_EXTIN_VI_Group0_PG1 = " << NccfExtinViGroup0Pg1
      << "\nNCCF_CAL_REFBIAS_V_Group1_PG1 = " << NccfCalRefbiasVGroup1Pg1
      << "\nNCCF_CAL_REFBIAS_V_Group2_PG1 = " << NccfCalRefbiasVGroup2Pg1
      << "\nNCCF_EXTIN_VI_Group2_PG1 = " << NccfExtinViGroup2Pg1
      << "\nNCCF_EXTIN_VI_Group0_PG0 = " << NccfExtinViGroup0Pg0
      << "\nNCCF_CAL_REFBIAS_V_Group1_PG0 = " << NccfCalRefbiasVGroup1Pg0
      << "\nNCCF_CAL_REFBIAS_V_Group2_PG0 = " << NccfCalRefbiasVGroup2Pg0
      << "\nNCCF_EXTIN_VI_Group2_PG0 = " << NccfExtinViGroup2Pg0 << '\n';
  return out.str();
}

Helvo2Chip::Helvo2Chip() {
  // Each core is told its own index, since a default-constructed array element cannot know its
  // position.
  for (std::uint32_t i = 0; i < NumCores; ++i) cores[i].init(i);
  // The global biases belong to PG0, together with those of cores 0 and 1; PG1 holds only the
  // parameters of the other pair here.
  initParameterMap(globalParameters, GlobalParameterInfo, ParamGen::PG0);
  initParameterMap(sharedParameters01, PairSpecificParameterInfo, ParamGen::PG0);
  initParameterMap(sharedParameters23, PairSpecificParameterInfo, ParamGen::PG1);
  initSadcParameterMap(sadcGroupParameters01, ParamGen::PG0);
  initSadcParameterMap(sadcGroupParameters23, ParamGen::PG1);
}

void Helvo2Chip::initSadcParameterMap(std::array<ParameterMap, NumSadcGroups>& maps, ParamGen generator) {
  for (std::uint8_t group = 0; group < NumSadcGroups; ++group) {
    initParameterMap(maps[group], SadcGroupParameterInfo, generator,
                     [group](std::uint8_t id) { return static_cast<std::uint8_t>(id - group); });
  }
}

bool Helvo2Chip::validate(std::uint32_t chip, std::ostream& out) const {
  const std::string name = "Chip " + std::to_string(chip);
  const auto context = [&] { return name; };
  // The returned function outlives the suffix parameter, so it keeps its own copy of the suffix.
  // The name is held by reference, which works because it lives until validate returns.
  const auto withSuffix = [&](std::string suffix) { return [&, suffix] { return name + suffix; }; };
  bool valid = true;
  // Each check is evaluated before valid is looked at, so a failure does not hide later ones and
  // out receives the full list.
  for (const auto& core : cores) valid = core.validate(context, out) && valid;
  valid = validateParameters(globalParameters, withSuffix(" global parameters"), out) && valid;
  valid = validateParameters(sharedParameters01, withSuffix(" core 0/1 shared parameters"), out) && valid;
  valid = validateParameters(sharedParameters23, withSuffix(" core 2/3 shared parameters"), out) && valid;
  for (std::size_t g = 0; g < NumSadcGroups; ++g) {
    const std::string group = " SADC group " + std::to_string(g) + " parameters";
    valid = validateParameters(sadcGroupParameters01[g], withSuffix(" core 0/1" + group), out) && valid;
    valid = validateParameters(sadcGroupParameters23[g], withSuffix(" core 2/3" + group), out) && valid;
  }
  valid = dvsIf.validate(context, out) && valid;
  valid = bioamps.validate(context, out) && valid;
  // A conflict between two switches that are each valid alone, so no check of a single part can
  // find it.
  if (enablePg0ReferenceMonitor && enablePg1ReferenceMonitor) {
    out << name
        << ": only one of enablePG0ReferenceMonitor and enablePG1ReferenceMonitor can be enabled at one time."
        << std::endl;
    valid = false;
  }
  int pulseExtenders = 0;
  for (const auto& core : cores) {
    // Counts both extenders of every core, from 0 to 8 in total. Two on one core are as much a
    // conflict as one on each of two cores.
    pulseExtenders += static_cast<int>(core.enablePulseExtenderMonitor1) +
                      static_cast<int>(core.enablePulseExtenderMonitor2);
  }
  if (pulseExtenders >= 2) {
    out << name
        << ": only one of enablePulseExtenderMonitor1 and enablePulseExtenderMonitor2 across all cores can "
           "be "
           "enabled at one time."
        << std::endl;
    valid = false;
  }
  return valid;
}

std::uint32_t Helvo2Chip::getAercRegisterContent(AercRegister reg) const {
  switch (static_cast<std::uint32_t>(reg)) {
    // The cases follow ownership: registers 0 to 2 belong to the DVS interface and 3 and 4 to the
    // bioamps, while 5 to 7 mix bits of several cores with the chip's own and are put together
    // here.
    case 0:
    case 1:
    case 2:
      return dvsIf.getAercRegisterContent(reg);
    case 3:
    case 4:
      return bioamps.getAercRegisterContent(reg);
    case 5:
      // The parts can be joined with OR because the even core, the odd core and the NCCF signals
      // use different bits of the register.
      return cores[0].getSadcEnableBits() | cores[1].getSadcEnableBits() |
             nccfDisableBits(sadcEnables.NccfExtinViGroup0Pg0, sadcEnables.NccfCalRefbiasVGroup1Pg0,
                             sadcEnables.NccfCalRefbiasVGroup2Pg0, sadcEnables.NccfExtinViGroup2Pg0);
    case 6:
      return cores[2].getSadcEnableBits() | cores[3].getSadcEnableBits() |
             nccfDisableBits(sadcEnables.NccfExtinViGroup0Pg1, sadcEnables.NccfCalRefbiasVGroup1Pg1,
                             sadcEnables.NccfCalRefbiasVGroup2Pg1, sadcEnables.NccfExtinViGroup2Pg1);
    case 7: {
      // These four bits are the ones that MonitorBufferPositions leaves free within bits 0 to 19.
      // The PG0 reference monitor with the PG0 power-down gives 256 + 262144 = 262400.
      std::uint32_t content = static_cast<std::uint32_t>(enablePg0ReferenceMonitor) << 8 |
                              static_cast<std::uint32_t>(enablePg1ReferenceMonitor) << 9 |
                              static_cast<std::uint32_t>(paramGen0Powerdown) << 18 |
                              static_cast<std::uint32_t>(paramGen1Powerdown) << 19;
      for (std::size_t i = 0; i < NumCores; ++i) {
        const auto& p = MonitorBufferPositions[i];
        // The arguments must keep the order of the table's columns. The positions are irregular,
        // for example 0, 6, 14 and 15 for core 2, so they cannot be computed from the core index.
        content |= cores[i].getMbeContrib(p[0], p[1], p[2], p[3]);
      }
      return content;
    }
    default:
      throwBadRegister(reg);
  }
}

std::string Helvo2Chip::toString() const {
  std::ostringstream out;
  // Covers only the chip's own maps and switches; the cores, the DVS interface and the bioamps do
  // not appear in this text.
  out << parameterMapToString(globalParameters, "") << parameterMapToString(sharedParameters01, "Core 0/1 ")
      << parameterMapToString(sharedParameters23, "Core 2/3 ");
  for (std::size_t g = 0; g < NumSadcGroups; ++g) {
    out << parameterMapToString(sadcGroupParameters01[g], "Core 0/1 Group " + std::to_string(g) + " ");
  }
  for (std::size_t g = 0; g < NumSadcGroups; ++g) {
    out << parameterMapToString(sadcGroupParameters23[g], "Core 2/3 Group " + std::to_string(g) + " ");
  }
  out << sadcEnables.toString() << "enablePG0ReferenceMonitor = " << enablePg0ReferenceMonitor
      << "\nenablePG1ReferenceMonitor = " << enablePg1ReferenceMonitor
      << "\nparamGen0Powerdown = " << paramGen0Powerdown << "\nparamGen1Powerdown = " << paramGen1Powerdown
      << '\n';
  return out.str();
}

}  // namespace helvo2
