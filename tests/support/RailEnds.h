#pragma once

// Both ends of every supply rail of the tarsk2 and tarsk2b boards and the
// first voltage past each end. The I/O rail's code is ceil((2.6 - V) /
// 0.000214), the others' ceil((1.3 - V) / 0.000222), and the DAC takes codes
// 0 to 4095. top - 4095 steps itself gives code 4096 in doubles, so the lowest
// voltage a rail takes is the double above it, printed with the digits that
// give it back; the voltage past it is that double below.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <vector>

#include "support/Eventually.h"

namespace testsupport {

struct RailEnd {
  const char* what;
  int channel;
  double volts;
  int code;             // taken: the DAC channel's code
  const char* refusal;  // refused: the error's text, nothing written
};

inline const std::vector<RailEnd>& railEnds() {
  static const std::vector<RailEnd> ends{
      {"I/O top", 0, 2.6, 0, nullptr},
      {"I/O lowest", 0, 1.7236700000000003, 4095, nullptr},
      {"I/O past the top", 0, 2.6000000000000005, 0,
       "VddIo must be in [1.7236700000000003,2.600000] V. Actual: 2.6000000000000005"},
      {"I/O past the lowest", 0, 1.72367, 0,
       "VddIo must be in [1.7236700000000003,2.600000] V. Actual: 1.723670"},
      {"RAM top", 1, 1.3, 0, nullptr},
      {"RAM lowest", 1, 0.39091000000000004, 4095, nullptr},
      {"RAM past the top", 1, 1.3000000000000003, 0,
       "VddRam must be in [0.39091000000000004,1.300000] V. Actual: 1.3000000000000003"},
      {"RAM past the lowest", 1, 0.39091, 0,
       "VddRam must be in [0.39091000000000004,1.300000] V. Actual: 0.390910"},
      {"logic top", 2, 1.3, 0, nullptr},
      {"logic lowest", 2, 0.39091000000000004, 4095, nullptr},
      {"logic past the top", 2, 1.3000000000000003, 0,
       "VddLogic must be in [0.39091000000000004,1.300000] V. Actual: 1.3000000000000003"},
      {"logic past the lowest", 2, 0.39091, 0,
       "VddLogic must be in [0.39091000000000004,1.300000] V. Actual: 0.390910"},
      {"pixel digital top", 3, 1.3, 0, nullptr},
      {"pixel digital lowest", 3, 0.39091000000000004, 4095, nullptr},
      {"pixel digital past the top", 3, 1.3000000000000003, 0,
       "VddPixelDigital must be in [0.39091000000000004,1.300000] V. Actual: 1.3000000000000003"},
      {"pixel digital past the lowest", 3, 0.39091, 0,
       "VddPixelDigital must be in [0.39091000000000004,1.300000] V. Actual: 0.390910"},
      {"pixel analog top", 4, 1.3, 0, nullptr},
      {"pixel analog lowest", 4, 0.39091000000000004, 4095, nullptr},
      {"pixel analog past the top", 4, 1.3000000000000003, 0,
       "VddPixelAnalog must be in [0.39091000000000004,1.300000] V. Actual: 1.3000000000000003"},
      {"pixel analog past the lowest", 4, 0.39091, 0,
       "VddPixelAnalog must be in [0.39091000000000004,1.300000] V. Actual: 0.390910"},
  };
  return ends;
}

// Sets every end through the setter of its channel (setters in channel
// order): a taken voltage reaches the DAC channel as its code (`dacCode`
// reads the simulated DAC's channel), a refused one raises its text.
template <class Board>
void expectRailEnds(Board& board, const std::array<void (Board::*)(double), 5>& setters,
                    const std::function<int(int channel)>& dacCode) {
  for (const RailEnd& end : railEnds()) {
    SCOPED_TRACE(end.what);
    const auto set = [&] { (board.*setters.at(static_cast<std::size_t>(end.channel)))(end.volts); };
    if (end.refusal == nullptr) {
      set();
      EXPECT_TRUE(eventually([&] { return dacCode(end.channel) == end.code; }));
      continue;
    }
    try {
      set();
      ADD_FAILURE() << "taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), end.refusal);
    }
  }
}

}  // namespace testsupport
