/*
 * Turns a failed RapidJSON assertion into a thrown cereal::RapidJSONException.
 */
#include "ruvex/json/RapidJsonAssert.h"

#include <cereal/archives/json.hpp>

namespace ruvex::json {

void throwRapidJsonAssertion(const char* text) { throw cereal::RapidJSONException(text); }

}  // namespace ruvex::json
