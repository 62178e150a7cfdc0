#pragma once

// One bias of a helvo2 chip: a branch of one of the three parameter
// generators, set by a coarse value, a fine value and a transistor type.
// Parameter maps hold them by bias name; the maps are filled from the
// parameter tables.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>

#include "helvo2/Constants.h"
#include "helvo2/ParameterTables.h"
#include "ruvex/Meta.h"
#include "util/CookieMap.h"
#include "util/Validators.h"

namespace helvo2 {

using BranchMapping = std::function<std::uint8_t(std::uint8_t)>;

// One cookie per parameter address (address >> 12), drawn once per process:
// a parameter record validates only in the process that built it.
const util::CookieMap<ParameterCookieCount>& parameterCookieMap();

struct Helvo2Parameter {
  char type = 0;
  std::uint32_t coarseValue = 0;
  std::uint32_t fineValue = 0;
  std::uint64_t _address = 0;
  std::uint64_t _cookie = 0;
  ParameterType _initialType = ParameterType::p;
  bool _switchableType = false;

  // A placeholder; real parameters are built from table rows.
  Helvo2Parameter() = default;
  Helvo2Parameter(const ParameterInfo& row, ParamGen generator, const BranchMapping& mapping);

  // (generator, branch) from the address.
  std::pair<std::uint32_t, std::uint32_t> getPGAndBranchPair() const;
  char getInitialType() const;
  bool isTypeSwitchable() const { return _switchableType; }
  bool validate(const util::NameFunction& context, const std::string& name, std::ostream& out) const;
  // "PG1 branch 52: (3,120,N)"
  std::string toString() const;

  bool operator==(const Helvo2Parameter&) const = default;
};

using ParameterMap = std::unordered_map<std::string, Helvo2Parameter>;

// Every entry checked with the context unchanged and its key as the name.
bool validateParameters(const ParameterMap& parameters, const util::NameFunction& context, std::ostream& out);
// prefix + name + " " + text + "\n" for every entry, in the map's own order.
std::string parameterMapToString(const ParameterMap& parameters, const std::string& prefix);
// Inserts a parameter for every row whose name is not in the map yet.
void initParameterMap(ParameterMap& parameters, const std::vector<ParameterInfo>& table, ParamGen generator,
                      const BranchMapping& mapping = {});

}  // namespace helvo2

template <>
struct ruvex::MetaHolder<helvo2::Helvo2Parameter> {
  using T = helvo2::Helvo2Parameter;
  static constexpr auto members = std::make_tuple(
      member("type", &T::type), member("coarseValue", &T::coarseValue), member("fineValue", &T::fineValue),
      member("_address", &T::_address), member("_cookie", &T::_cookie),
      member("_initialType", &T::_initialType), member("_switchableType", &T::_switchableType));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaFunctionHolder<helvo2::Helvo2Parameter> {
  using T = helvo2::Helvo2Parameter;
  static constexpr auto memberFuncs = std::make_tuple(
      method("__str__", &T::toString), method("getPgAndBranchPair", &T::getPGAndBranchPair),
      method("getInitialType", &T::getInitialType), method("isTypeSwitchable", &T::isTypeSwitchable));
};
