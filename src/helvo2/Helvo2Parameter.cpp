#include "helvo2/Helvo2Parameter.h"

#include <cctype>
#include <stdexcept>

namespace helvo2 {

namespace {

constexpr std::uint64_t AddressFieldMask = ParamGenPGMask | ParamGenBranchMask;

std::uint64_t cookieIndex(std::uint64_t address) {
  return std::min<std::uint64_t>(address >> ParamGenBranchShift, ParameterCookieCount);
}

}  // namespace

const util::CookieMap<ParameterCookieCount>& parameterCookieMap() {
  static const util::CookieMap<ParameterCookieCount> map{util::DrawnFromRandomDevice{}};
  return map;
}

// Made at the library's load, before any thread of it runs.
[[maybe_unused]] const util::CookieMap<ParameterCookieCount>& parameterCookieMapAtLoad = parameterCookieMap();

Helvo2Parameter::Helvo2Parameter(const ParameterInfo& row, ParamGen generator, const BranchMapping& mapping) {
  if (row.id >= 128) throw std::out_of_range("ID for bias name " + row.name + " is too large.");
  const std::uint8_t branch = mapping ? mapping(row.id) : row.id;
  _address = static_cast<std::uint64_t>(generator) << ParamGenPGShift | static_cast<std::uint64_t>(branch)
                                                                            << ParamGenBranchShift;
  _cookie = parameterCookieMap().cookies.at(_address >> ParamGenBranchShift);
  const char letter = static_cast<char>(std::toupper(
      static_cast<unsigned char>(row.type != 0 ? row.type : (row.name.empty() ? 0 : row.name.back()))));
  switch (letter) {
    case 'N':
      type = 'N';
      _initialType = ParameterType::n;
      break;
    case 'V':
      type = 'N';
      _initialType = ParameterType::n;
      _switchableType = true;
      break;
    case 'P':
      type = 'P';
      _initialType = ParameterType::p;
      break;
    default:
      throw std::logic_error("Cannot determine P or N type for parameter name " + row.name);
  }
}

std::pair<std::uint32_t, std::uint32_t> Helvo2Parameter::getPGAndBranchPair() const {
  return {static_cast<std::uint32_t>((_address & ParamGenPGMask) >> ParamGenPGShift),
          static_cast<std::uint32_t>((_address & ParamGenBranchMask) >> ParamGenBranchShift)};
}

char Helvo2Parameter::getInitialType() const { return _initialType == ParameterType::n ? 'N' : 'P'; }

bool Helvo2Parameter::validate(const util::NameFunction& context, const std::string& name,
                               std::ostream& out) const {
  const auto prefix = [&] { return context() + ": Parameter " + name + ": "; };
  const auto addressName = [&] { return prefix() + "address " + std::to_string(_address); };
  bool valid = true;
  if ((_address & ~AddressFieldMask) != 0 || (_address & ParamGenPGMask) == ParamGenPGMask) {
    out << addressName() << " is invalid." << std::endl;
    valid = false;
  }
  valid = util::reportIfCookieMismatch(_cookie, parameterCookieMap(),
                                       static_cast<std::uint32_t>(cookieIndex(_address)), addressName, out) &&
          valid;
  if (_switchableType) {
    if (type != 'P' && type != 'N') {
      valid = util::reportIfNotInArray(type, std::array<char, 2>{'P', 'N'}, prefix() + "type", out) && valid;
    }
  } else {
    const char expected = _initialType == ParameterType::n ? 'N' : 'P';
    if (type != expected) valid = util::reportIfNotEqual(type, expected, prefix() + "type", out) && valid;
  }
  if (coarseValue > MaxParamGenMasterSrcSel) {
    valid =
        util::reportIfNotInRange(coarseValue, 0u, MaxParamGenMasterSrcSel, prefix() + "coarseValue", out) &&
        valid;
  }
  if (fineValue > MaxParamGenIDivFine) {
    valid =
        util::reportIfNotInRange(fineValue, 0u, MaxParamGenIDivFine, prefix() + "fineValue", out) && valid;
  }
  return valid;
}

std::string Helvo2Parameter::toString() const {
  const auto [generator, branch] = getPGAndBranchPair();
  return "PG" + std::to_string(generator) + " branch " + std::to_string(branch) + ": (" +
         std::to_string(coarseValue) + "," + std::to_string(fineValue) + "," + std::string(1, type) + ")";
}

bool validateParameters(const ParameterMap& parameters, const util::NameFunction& context,
                        std::ostream& out) {
  bool valid = true;
  for (const auto& [name, parameter] : parameters) valid = parameter.validate(context, name, out) && valid;
  return valid;
}

std::string parameterMapToString(const ParameterMap& parameters, const std::string& prefix) {
  std::string text;
  for (const auto& [name, parameter] : parameters) text += prefix + name + " " + parameter.toString() + "\n";
  return text;
}

void initParameterMap(ParameterMap& parameters, const std::vector<ParameterInfo>& table, ParamGen generator,
                      const BranchMapping& mapping) {
  for (const auto& row : table) {
    if (parameters.count(row.name) == 0)
      parameters.emplace(row.name, Helvo2Parameter(row, generator, mapping));
  }
}

}  // namespace helvo2
