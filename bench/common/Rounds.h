#pragma once

// Rows measured in rounds that take turns with their reference: each round
// times the same work, and a row is summed up by its median round and its
// fastest, so that what the machine does meanwhile falls on every row alike.

#include <algorithm>
#include <vector>

namespace bench {

struct RoundFigure {
  double median = 0;  // seconds of the work a round repeats
  double fastest = 0;
};

inline RoundFigure summary(std::vector<double> rounds) {
  std::sort(rounds.begin(), rounds.end());
  return {rounds[rounds.size() / 2], rounds.front()};
}

}  // namespace bench
