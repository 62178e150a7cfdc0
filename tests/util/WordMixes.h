#pragma once

// Mixes of known output words for payload tests: runs as a chip sends them
// (seven in eight runs of its common kind, runs of 1 to 64) or every word drawn
// at random, so that a payload decoder takes each of its ways.

#include <cstddef>
#include <random>
#include <vector>

namespace testing_words {

// `count` or a few more pointers into `cases`; isCommon(c) tells a case of
// the common kind. Chip-like mixes for even seeds, random ones for odd.
template <class Case, std::size_t N, class IsCommon>
std::vector<const Case*> mixOf(const Case (&cases)[N], IsCommon isCommon, unsigned seed, std::size_t count) {
  std::vector<const Case*> common;
  std::vector<const Case*> others;
  for (const Case& c : cases) (isCommon(c) ? common : others).push_back(&c);
  std::mt19937 engine(seed);
  std::vector<const Case*> chosen;
  while (chosen.size() < count) {
    if (seed % 2 == 0) {
      const auto& pool = engine() % 8 != 0 ? common : others;
      for (unsigned n = 1 + engine() % 64; n > 0; --n) chosen.push_back(pool[engine() % pool.size()]);
    } else {
      chosen.push_back(&cases[engine() % N]);
    }
  }
  return chosen;
}

}  // namespace testing_words
