/*
 * Converts a record to JSON and back by walking its property table, with each member saved or
 * loaded through the function its entry carries. The string forms own the stream and archive of a
 * whole text, while the archive forms handle a record nested under a name. A member that is itself
 * a record re-enters here through ValueKind, so recursion follows the tables.
 */
#include <cereal/archives/json.hpp>
#include <sstream>

#include "ruvex/json/JsonState.h"
#include "ruvex/python/PropertyTable.h"

namespace ruvex::python {

namespace {

// cereal writes a record as a node of its own (the name, when there is one,
// set just before) holding one name-value pair per member.
void saveMembers(cereal::JSONOutputArchive& archive, const void* object,
                 std::span<const PropertyEntry> members) {
  archive.startNode();
  for (const auto& member : members)
    member.saveJson(archive, member.name, member.address(const_cast<void*>(object), member.record));
  archive.finishNode();
}

void loadMembers(cereal::JSONInputArchive& archive, void* object, std::span<const PropertyEntry> members) {
  archive.startNode();
  for (const auto& member : members)
    member.loadJson(archive, member.name, member.address(object, member.record));
  archive.finishNode();
}

}  // namespace

void saveRecordJson(cereal::JSONOutputArchive& archive, const char* name, const void* object,
                    std::span<const PropertyEntry> members) {
  archive.setNextName(name);
  saveMembers(archive, object, members);
}

void loadRecordJson(cereal::JSONInputArchive& archive, const char* name, void* object,
                    std::span<const PropertyEntry> members) {
  archive.setNextName(name);
  try {
    loadMembers(archive, object, members);
  } catch (json::OutOfRangeValue& error) {
    // As the error unwinds, each enclosing record passes it its own name, innermost first: for
    // a.b, b and then a.
    error.within(name);
    throw;
  }
}

std::string recordToJson(const void* object, std::span<const PropertyEntry> members) {
  std::ostringstream stream;
  {
    // The archive writes its closing brace when destroyed, so this scope must end before the text
    // is taken.
    cereal::JSONOutputArchive archive(stream);
    saveMembers(archive, object, members);
  }
  return stream.str();
}

void recordFromJson(void* object, const std::string& text, std::span<const PropertyEntry> members) {
  // Comes first because cereal parses the whole text in the archive's constructor.
  ruvex::detail::screenJsonText(text);
  std::istringstream stream(text);
  cereal::JSONInputArchive archive(stream);
  loadMembers(archive, object, members);
}

}  // namespace ruvex::python
