#include "ruvex/TypeInfo.h"

namespace ruvex::traits {

std::string TypeInfo::operator()() const {
  return "ruvex::traits::TypeInfo {name = " + name + ", meta = " + std::to_string(meta) + "}";
}

}  // namespace ruvex::traits
