/*
 * Builds a board from the top down: the configuration makes chips, chips make cores, and cores
 * make neurons and a bias group, with ids handed down at each level. The bias table in the header
 * feeds both the name-to-id map and the starting values of each group. Numbers are stored without
 * range checks; only bias names are checked.
 */
#include "helvo1/Helvo1Configuration.h"

#include <stdexcept>

#include "helvo1/LinearBias.h"

namespace helvo1 {

// Filled during static initialization, so a global initializer in another source file may still
// find it empty; the constexpr table has no such limit.
const std::map<std::string, std::uint8_t> ParamNameToIdMap = [] {
  std::map<std::string, std::uint8_t> ids;
  for (std::size_t id = 0; id < biasTable.size(); ++id)
    ids.emplace(biasTable[id].name, static_cast<std::uint8_t>(id));
  return ids;
}();

namespace {

void checkBiasName(const std::string& name) {
  for (const auto& row : biasTable) {
    if (row.name == name) return;
  }
  throw std::runtime_error("Invalid parameter name\xEF\xBC\x81");
}

}  // namespace

Helvo1Neuron::Helvo1Neuron() : Helvo1Neuron(0, 0, 0) {}

Helvo1Neuron::Helvo1Neuron(std::uint8_t chipId, std::uint8_t coreId, std::uint16_t neuronId)
    : chipId(chipId), coreId(coreId), neuronId(neuronId) {
  // Only the low two bits of chipId count. Chip 2 has b0 = 0 and b1 = 1, giving sx 0, sy 0, dx 0,
  // dy 1; chip 0 gives sx 0, sy 1, dx 0, dy 0.
  const std::uint8_t b0 = chipId & 1U;
  const std::uint8_t b1 = (chipId >> 1) & 1U;
  destinations[0] =
      Helvo1Destination{16, true, coreId, 0, b0, static_cast<std::uint8_t>(b1 == 0 ? 1 : 0), b0, b1};
}

// An empty name gets an empty type, because size() - 1 would wrap around; checkBiasName then
// throws runtime_error.
Helvo1Parameter::Helvo1Parameter(const std::string& name, std::uint8_t coarse, std::uint8_t fine)
    : Helvo1Parameter(name, coarse, fine, name.empty() ? std::string() : name.substr(name.size() - 1)) {}

Helvo1Parameter::Helvo1Parameter(const std::string& name, std::uint8_t coarse, std::uint8_t fine,
                                 const std::string& type) {
  checkBiasName(name);
  paramName = name;
  coarseValue = coarse;
  fineValue = fine;
  this->type = type;
}

Helvo1ParameterGroup::Helvo1ParameterGroup(std::uint8_t chipId, std::uint8_t coreId)
    : coreId(coreId), chipId(chipId) {
  for (const auto& row : biasTable) {
    const std::string name(row.name);
    paramMap.emplace(name, Helvo1Parameter(name, row.coarse, row.fine, std::string(row.type)));
  }
}

const Helvo1Parameter& Helvo1ParameterGroup::find(const std::string& name) const {
  const auto found = paramMap.find(name);
  if (found == paramMap.end()) throw std::invalid_argument("there is no parameter name called " + name);
  return found->second;
}

Helvo1Parameter Helvo1ParameterGroup::getParameterByName(std::string name) const { return find(name); }

float Helvo1ParameterGroup::getLinearParameter(std::string name) const {
  const auto& parameter = find(name);
  // The fine value goes first here, the reverse of the constructors' order.
  return LinearBias::getLinearBiasInfo(parameter.fineValue, parameter.coarseValue).first;
}

Helvo1Core::Helvo1Core(std::uint8_t chipId, std::uint8_t coreId)
    : chipId(chipId), coreId(coreId), parameterGroup(chipId, coreId) {
  for (std::size_t i = 0; i < neurons.size(); ++i)
    neurons[i] = Helvo1Neuron(chipId, coreId, static_cast<std::uint16_t>(i));
}

Helvo1Chip::Helvo1Chip(std::uint8_t chipId) : chipId(chipId) {
  for (std::size_t i = 0; i < cores.size(); ++i) cores[i] = Helvo1Core(chipId, static_cast<std::uint8_t>(i));
}

Helvo1Configuration::Helvo1Configuration() {
  chips.reserve(4);
  for (std::uint8_t i = 0; i < 4; ++i) chips.emplace_back(i);
}

}  // namespace helvo1
