#include "ruvex/python/Remote.h"

namespace ruvex::python::Remote {

std::unordered_map<std::string, Rule>& rules() {
  static std::unordered_map<std::string, Rule> table;
  return table;
}

void executeBindingRule(py::module_ module, const NodeLink& link, const ElementDescription& description) {
  if (description.name.empty()) throw std::runtime_error("Trying to bind element with empty name!");
  auto rule = rules().find(description.typeName);
  if (rule == rules().end()) {
    throw std::runtime_error("No remote binding rule has been provided for element type: " + description.typeName);
  }
  rule->second(std::move(module), link, description);
}

}  // namespace ruvex::python::Remote
