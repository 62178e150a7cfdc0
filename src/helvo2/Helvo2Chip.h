#pragma once

// The whole configuration of one helvo2 chip: four cores, the biases that are
// not per core, the SADC enables of the NCCF signals, the DVS input, the
// bioamps and four switches of generators PG0 and PG1. It computes the
// contents of the chip's eight AER controller registers.

#include <array>
#include <cstdint>
#include <string>

#include "helvo2/Helvo2Bioamps.h"
#include "helvo2/Helvo2Core.h"
#include "helvo2/Helvo2DvsInterface.h"
#include "helvo2/Helvo2Parameter.h"
#include "ruvex/Meta.h"
#include "ruvex/RegisteredName.h"

namespace helvo2 {

struct Helvo2Chip {
  // true: the signal is sampled.
  struct ConfigSadcEnables {
    bool NccfExtinViGroup0Pg1 = true;
    bool NccfCalRefbiasVGroup1Pg1 = true;
    bool NccfCalRefbiasVGroup2Pg1 = true;
    bool NccfExtinViGroup2Pg1 = true;
    bool NccfExtinViGroup0Pg0 = true;
    bool NccfCalRefbiasVGroup1Pg0 = true;
    bool NccfCalRefbiasVGroup2Pg0 = true;
    bool NccfExtinViGroup2Pg0 = true;

    bool operator==(const ConfigSadcEnables&) const = default;
    std::string toString() const;
  };

  std::array<Helvo2Core, NumCores> cores;
  ParameterMap globalParameters;
  ParameterMap sharedParameters01;
  ParameterMap sharedParameters23;
  std::array<ParameterMap, NumSadcGroups> sadcGroupParameters01;
  std::array<ParameterMap, NumSadcGroups> sadcGroupParameters23;
  ConfigSadcEnables sadcEnables;
  Helvo2DvsInterface dvsIf;
  Helvo2Bioamps bioamps;
  bool enablePg0ReferenceMonitor = false;
  bool enablePg1ReferenceMonitor = false;
  bool paramGen0Powerdown = false;
  bool paramGen1Powerdown = false;

  Helvo2Chip();

  static void initParameterMap(ParameterMap& parameters, const std::vector<ParameterInfo>& table,
                               ParamGen generator, const BranchMapping& mapping = {}) {
    helvo2::initParameterMap(parameters, table, generator, mapping);
  }
  // Map g of the three gets the SADC group rows with branch id - g.
  static void initSadcParameterMap(std::array<ParameterMap, NumSadcGroups>& maps, ParamGen generator);

  bool validate(std::uint32_t chip, std::ostream& out) const;
  // Registers 0-7; std::invalid_argument for any other.
  std::uint32_t getAercRegisterContent(AercRegister reg) const;
  std::string toString() const;

  bool operator==(const Helvo2Chip&) const = default;
};

}  // namespace helvo2

// Registered with "_" for the inner "::", so that its Python class lies in
// the family's submodule next to its owner's.
template <>
struct ruvex::RegisterImplementation<helvo2::Helvo2Chip::ConfigSadcEnables> {
  static std::string registerName() { return "helvo2::Helvo2Chip_ConfigSadcEnables"; }
};

template <>
struct ruvex::MetaHolder<helvo2::Helvo2Chip::ConfigSadcEnables> {
  using T = helvo2::Helvo2Chip::ConfigSadcEnables;
  static constexpr auto members =
      std::make_tuple(member("NccfExtinViGroup0Pg1", &T::NccfExtinViGroup0Pg1),
                      member("NccfCalRefbiasVGroup1Pg1", &T::NccfCalRefbiasVGroup1Pg1),
                      member("NccfCalRefbiasVGroup2Pg1", &T::NccfCalRefbiasVGroup2Pg1),
                      member("NccfExtinViGroup2Pg1", &T::NccfExtinViGroup2Pg1),
                      member("NccfExtinViGroup0Pg0", &T::NccfExtinViGroup0Pg0),
                      member("NccfCalRefbiasVGroup1Pg0", &T::NccfCalRefbiasVGroup1Pg0),
                      member("NccfCalRefbiasVGroup2Pg0", &T::NccfCalRefbiasVGroup2Pg0),
                      member("NccfExtinViGroup2Pg0", &T::NccfExtinViGroup2Pg0));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaFunctionHolder<helvo2::Helvo2Chip::ConfigSadcEnables> {
  static constexpr auto memberFuncs =
      std::make_tuple(method("__str__", &helvo2::Helvo2Chip::ConfigSadcEnables::toString));
};

template <>
struct ruvex::MetaHolder<helvo2::Helvo2Chip> {
  using T = helvo2::Helvo2Chip;
  static constexpr auto members = std::make_tuple(
      member("cores", &T::cores), member("globalParameters", &T::globalParameters),
      member("sharedParameters01", &T::sharedParameters01),
      member("sharedParameters23", &T::sharedParameters23),
      member("sadcGroupParameters01", &T::sadcGroupParameters01),
      member("sadcGroupParameters23", &T::sadcGroupParameters23), member("sadcEnables", &T::sadcEnables),
      member("dvsIf", &T::dvsIf), member("bioamps", &T::bioamps),
      member("enablePg0ReferenceMonitor", &T::enablePg0ReferenceMonitor),
      member("enablePg1ReferenceMonitor", &T::enablePg1ReferenceMonitor),
      member("paramGen0Powerdown", &T::paramGen0Powerdown),
      member("paramGen1Powerdown", &T::paramGen1Powerdown));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaFunctionHolder<helvo2::Helvo2Chip> {
  static constexpr auto memberFuncs = std::make_tuple(method("__str__", &helvo2::Helvo2Chip::toString));
};
