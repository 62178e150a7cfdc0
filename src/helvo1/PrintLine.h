#pragma once

// What the board code prints goes out one line (or one piece of a line) per
// write. The model prints from the library's acquisition thread while the
// serving thread, or the program that holds the model, writes to the same
// standard output; with that output unbuffered every insertion is a write of
// its own, and a line written in pieces could be split by another thread's
// text, so that a reader looking for whole lines finds neither of them.

#include <iostream>
#include <string>

namespace helvo1::detail {

// The text and its line end in one write.
inline void printLine(std::string text) {
  text += '\n';
  std::cout << text << std::flush;
}

// The start of a line whose end printLine writes later.
inline void printStart(const std::string& text) { std::cout << text << std::flush; }

}  // namespace helvo1::detail
