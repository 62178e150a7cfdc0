#pragma once

#include "chipkit/FamilyModel.h"

namespace tarsk::twin {

// The twins' models reflect applyConfiguration in snake case and the node
// getters in camel case, as their peers call them.
inline constexpr chipkit::ModelMethodNames modelMethodNames{"read", "write", "apply_configuration",
                                                            "getSourceNode", "getSinkNode"};

}  // namespace tarsk::twin
