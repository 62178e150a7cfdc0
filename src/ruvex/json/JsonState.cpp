#include "ruvex/json/JsonState.h"

#include <cstddef>
#include <string>

namespace ruvex::detail {

namespace {

// RapidJSON parses nested arrays and objects by recursion: a text of a few
// hundred kilobytes of brackets would exhaust the stack before any value is
// read. No state nests anywhere near this deep.
constexpr std::size_t maxJsonNesting = 512;
// The full-precision number parsing that cereal asks RapidJSON for reads past
// its table of powers of ten for a number of a few hundred digits, and counts
// wrongly on a long run of zeros. A double needs 17 significant digits and a
// 64-bit integer 20; the writers of states write at most 23 (a small fraction
// with six leading zeros) and exponents of three digits.
constexpr std::size_t maxJsonNumberDigits = 23;
constexpr std::size_t maxJsonExponentDigits = 5;

class JsonTextScreen {
 public:
  void check(std::string_view text) {
    for (const char c : text) {
      if (inString_) {
        readInString(c);
      } else if (inNumber_ && readInNumber(c)) {
        continue;
      } else {
        inNumber_ = false;
        readStructure(c);
      }
    }
  }

 private:
  void readInString(char c) {
    if (escaped_) {
      escaped_ = false;
    } else if (c == '\\') {
      escaped_ = true;
    } else if (c == '"') {
      inString_ = false;
    }
  }

  // Whether the character continues the number.
  bool readInNumber(char c) {
    if (c >= '0' && c <= '9') {
      if (++(inExponent_ ? exponentDigits_ : digits_) >
          (inExponent_ ? maxJsonExponentDigits : maxJsonNumberDigits)) {
        throw cereal::Exception(std::string("JSON number has more than ") +
                                (inExponent_ ? std::to_string(maxJsonExponentDigits) + " exponent digits"
                                             : std::to_string(maxJsonNumberDigits) + " digits"));
      }
      return true;
    }
    if (c == 'e' || c == 'E') {
      inExponent_ = true;
      return true;
    }
    return c == '.' || c == '+' || c == '-';
  }

  void readStructure(char c) {
    if (c == '"') {
      inString_ = true;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      inNumber_ = true;
      inExponent_ = false;
      digits_ = 0;
      exponentDigits_ = 0;
      readInNumber(c);
    } else if (c == '[' || c == '{') {
      if (++depth_ > maxJsonNesting) {
        throw cereal::Exception("JSON text nests deeper than " + std::to_string(maxJsonNesting) + " levels");
      }
    } else if ((c == ']' || c == '}') && depth_ > 0) {
      --depth_;
    }
  }

  std::size_t depth_ = 0;
  bool inString_ = false;
  bool escaped_ = false;
  bool inNumber_ = false;
  bool inExponent_ = false;
  std::size_t digits_ = 0;
  std::size_t exponentDigits_ = 0;
};

// The record is read from the root's first value, so an empty root object or
// array holds nothing to read. The reader itself would report that as having
// run out of objects, which is what it says of a node read past its end.
void refuseEmptyRoot(std::string_view text) {
  const auto skipSpace = [&](std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
      ++at;
    return at;
  };
  std::size_t at = skipSpace(0);
  if (at == text.size() || (text[at] != '{' && text[at] != '[')) return;
  const char closing = text[at] == '{' ? '}' : ']';
  at = skipSpace(at + 1);
  if (at == text.size() || text[at] != closing) return;
  if (skipSpace(at + 1) != text.size()) return;  // not JSON: the parser's own error
  throw cereal::Exception("JSONInputArchive internal error: null or empty iterator to object or array!");
}

}  // namespace

void screenJsonText(std::string_view text) {
  JsonTextScreen().check(text);
  refuseEmptyRoot(text);
}

}  // namespace ruvex::detail
