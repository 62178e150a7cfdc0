#pragma once

#include <string_view>

// The readable name of T as the compiler spells it in a function signature,
// e.g. "unsigned long", "std::basic_string<char>", "const std::any *".
// It is a constant of the program: type records, store descriptions, boxed
// pointers and registered names all carry this exact text, so every node must
// compute it the same way.
template <class T>
constexpr auto typeName() {
  constexpr std::string_view signature = __PRETTY_FUNCTION__;
  constexpr std::string_view prefix = "auto typeName() [T = ";
  static_assert(signature.substr(0, prefix.size()) == prefix && signature.back() == ']',
                "unexpected signature text: the compiler is not clang");
  return signature.substr(prefix.size(), signature.size() - prefix.size() - 1);
}
