/*
 * Fills a proxy's two handle maps from the record tables of its type, calling each record's type
 * functions on the way.
 */
#include "ruvex/remote/Class.h"

namespace ruvex::remote {

void ClassBase::bind(std::span<const MemberRecord> memberRecords,
                     std::span<const MethodRecord> methodRecords) {
  for (std::size_t index = 0; index < memberRecords.size(); ++index) {
    const auto& record = memberRecords[index];
    // The handle copies the proxy's getter chain too, so it reaches the same object.
    members.try_emplace(record.name, *this, record.type(), index);
  }
  for (std::size_t index = 0; index < methodRecords.size(); ++index) {
    const auto& record = methodRecords[index];
    memberFunctions.try_emplace(record.name, *this, record.returnType(), record.paramType(), index);
  }
}

}  // namespace ruvex::remote
