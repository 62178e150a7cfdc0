#pragma once

// Names shown to Python: the snake-case form of reflection names and the
// namespace components of registered names. Every node must compute them
// alike, since registered names travel as element type names.

#include <string>
#include <vector>

namespace ruvex {

// "getDVSLayer" -> "get_dvs_layer", "ostrel::Event" -> "ostrel_event".
std::string snakeCase(std::string name);

// "graph::nodes::Node<a::B>" -> {"graph", "nodes", "Node_a", "B_"}.
std::vector<std::string> splitNamespaceString(std::string name);

}  // namespace ruvex
