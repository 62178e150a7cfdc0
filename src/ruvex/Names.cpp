#include "ruvex/Names.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace ruvex {

namespace {

// Alternatives in order: a leading lower-case run; digits; a capital and its
// lower-case tail; a run of capitals before a new word, the end or a digit; a
// lower-case run; underscores. Characters none of them covers are dropped.
const std::regex& wordPattern() {
  static const std::regex pattern(
      "((^[a-z0-9]+)|([0-9]+)|([A-Z]{1}[a-z0-9]+)|([A-Z0-9]+(?=([A-Z0-9][a-z0-9])|($)|([0-9])))|([a-z0-9]+)|(_+))",
      std::regex::ECMAScript);
  return pattern;
}

const std::regex& namespaceSeparator() {
  static const std::regex pattern("::", std::regex::ECMAScript);
  return pattern;
}

// Compiled at the library's load, before any thread of it runs.
[[maybe_unused]] const std::regex& wordPatternAtLoad = wordPattern();
[[maybe_unused]] const std::regex& namespaceSeparatorAtLoad = namespaceSeparator();

}  // namespace

std::string snakeCase(std::string name) {
  std::vector<std::string> tokens;
  for (auto it = std::sregex_iterator(name.begin(), name.end(), wordPattern()); it != std::sregex_iterator(); ++it) {
    tokens.push_back(it->str());
  }
  std::string result;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].find('_') != std::string::npos) {
      if (!result.empty()) result.pop_back();
      result += tokens[i];
    } else {
      result += tokens[i];
      if (i + 1 < tokens.size()) result += '_';
    }
  }
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

std::vector<std::string> splitNamespaceString(std::string name) {
  std::vector<std::string> components;
  for (auto it = std::sregex_token_iterator(name.begin(), name.end(), namespaceSeparator(), -1);
       it != std::sregex_token_iterator(); ++it) {
    std::string piece = it->str();
    if (piece.empty() || piece == ":") continue;
    std::replace(piece.begin(), piece.end(), '<', '_');
    std::replace(piece.begin(), piece.end(), '>', '_');
    components.push_back(std::move(piece));
  }
  return components;
}

}  // namespace ruvex
