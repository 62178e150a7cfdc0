/*
 * Builds the text of member and method handles, which their rtcheck puts into type mismatch
 * errors; both print the root object's reference, not the getter chain.
 */
#include "ruvex/remote/Member.h"

#include "ruvex/remote/MemberFunction.h"

namespace ruvex::remote {

std::string Member::operator()() const {
  return "ruvex::remote::Member{ type = " + typeInfo_() + ", id = " + std::to_string(index_) +
         ", ref = " + getReference().str() + "}";
}

std::string MemberFunction::operator()() const {
  return "ruvex::remote::MemberFunction{ return = " + returnType_() + ", param = " + paramType_() +
         ", id = " + std::to_string(id_) + ", ref = " + getReference().str() + "}";
}

}  // namespace ruvex::remote
