#pragma once

#include <cstdint>
#include <string>

namespace ruvex {

// A request id of two 64-bit words. It travels only as its text form.
struct uuid {
  std::uint64_t first = 0;
  std::uint64_t second = 0;

  bool operator==(const uuid&) const = default;

  // 36 lower-case hexadecimal digits grouped 8-4-4-4-12, most significant first.
  std::string str() const;
};

}  // namespace ruvex
