#pragma once

// Included first into every translation unit of the project: RapidJSON's
// assertions throw cereal's exception instead of aborting, so a malformed JSON
// text becomes an error with the parser's text.

#define RAPIDJSON_ASSERT_THROWS
#define RAPIDJSON_ASSERT(x)                                                                   \
  if (!(x)) {                                                                                 \
    ::ruvex::json::throwRapidJsonAssertion("rapidjson internal assertion failure: " #x); \
  }

namespace ruvex::json {
[[noreturn]] void throwRapidJsonAssertion(const char* text);
}  // namespace ruvex::json
