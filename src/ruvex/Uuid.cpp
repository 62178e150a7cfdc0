#include "ruvex/Uuid.h"

namespace ruvex {

std::string uuid::str() const {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text(36, '-');
  std::size_t position = 0;
  const auto put = [&](std::uint64_t word, int firstBit, int count) {
    for (int bit = firstBit; count > 0; bit -= 4, --count) text[position++] = digits[(word >> (bit - 3)) & 0xF];
  };
  put(first, 63, 8);
  ++position;
  put(first, 31, 4);
  ++position;
  put(first, 15, 4);
  ++position;
  put(second, 63, 4);
  ++position;
  put(second, 47, 12);
  return text;
}

}  // namespace ruvex
