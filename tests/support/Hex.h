/*
 * Turns hex or plain text into byte vectors, which operator+ joins into longer ones.
 */
#pragma once

// Golden bytes written as hex text in tests: hex("03 00 00 00 61 62 63").

#include <cctype>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

inline std::vector<unsigned char> hex(std::string_view text) {
  std::vector<unsigned char> bytes;
  // The high digit awaiting its partner, or -1 between bytes: "61" stores 6, then pushes 6 * 16 +
  // 1 = 97. White space may even split a pair.
  int pending = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) throw std::invalid_argument("bad hex text");
    const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (pending < 0) {
      pending = digit;
    } else {
      bytes.push_back(static_cast<unsigned char>(pending * 16 + digit));
      pending = -1;
    }
  }
  if (pending >= 0) throw std::invalid_argument("odd number of hex digits");
  return bytes;
}

inline std::vector<unsigned char> ascii(std::string_view text) { return {text.begin(), text.end()}; }

// Argument-dependent lookup searches only std for these operands, so code outside testsupport
// needs a using declaration or directive.
inline std::vector<unsigned char> operator+(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace testsupport
