#pragma once

// Bit fields of the words the simulated chips read and write, shared by the
// simulators. They are the simulators' own, written from the word tables:
// a simulator never reads or builds a word with the project's codecs.

#include <cstdint>

namespace sim {

// `count` bits of `word` from bit `low` up, as a `Result` (the width of the
// field the caller keeps it in).
template <class Result = std::uint64_t>
constexpr Result bitsOf(std::uint64_t word, unsigned low, unsigned count) {
  const std::uint64_t mask = count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
  return static_cast<Result>((word >> low) & mask);
}

}  // namespace sim
