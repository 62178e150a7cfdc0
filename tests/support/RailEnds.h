#pragma once

// Both ends of every supply rail of the tarsk2 and tarsk2b boards, the
// voltages just past each end and some steps past the top. The I/O rail's
// code is ceil((2.6 - V) / 0.000214), the others' ceil((1.3 - V) / 0.000222),
// and the DAC takes codes 0 to 4095. In doubles top - 4095 steps comes to code
// 4095 on every rail. On the I/O rail it is the lowest voltage taken, and the
// double below it, 1.72367, comes to 4096; on the others the double below it,
// 0.39091000000000004, still comes to 4095 and is the lowest, and the one below
// that, 0.39091, comes to 4096. A bound is printed with the digits that give
// it back. Up to a step past the top the code is still 0, the top's; from a
// step past it on it is negative and refused.

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Eventually.h"

namespace testsupport {

struct RailEnd {
  std::string what;
  int channel;
  double volts;
  int code;             // taken: the DAC channel's code
  std::string refusal;  // refused: the error's text; empty when taken
};

namespace detail {

// A voltage of a rail, taken with its code, or refused with the text the
// refusal gives it after "Actual: ".
struct RailVolts {
  const char* what;
  double volts;
  int code;
  const char* refusedAs;
};

struct Rail {
  const char* what;
  const char* name;
  int channel;
  const char* range;
  const std::vector<RailVolts>& volts;
};

inline const std::vector<RailVolts> ioVolts{
    {"top", 2.6, 0, nullptr},
    {"lowest", 1.7236700000000003, 4095, nullptr},
    {"a hair past the top", 2.6000000000000005, 0, nullptr},
    {"within a step past the top", 2.6001, 0, nullptr},
    {"just within a step past the top", 2.60021, 0, nullptr},
    {"a step and a half past the top", 2.600321, 0, "2.600321"},
    {"steps past the top", 2.601, 0, "2.601000"},
    {"past the lowest", 1.72367, 0, "1.723670"},
};

inline const std::vector<RailVolts> coreVolts{
    {"top", 1.3, 0, nullptr},
    {"lowest", 0.39091000000000004, 4095, nullptr},
    {"a hair past the top", 1.3000000000000003, 0, nullptr},
    {"within a step past the top", 1.3001, 0, nullptr},
    {"just within a step past the top", 1.30022, 0, nullptr},
    {"a step and a half past the top", 1.300333, 0, "1.300333"},
    {"steps past the top", 1.301, 0, "1.301000"},
    {"past the lowest", 0.39091, 0, "0.390910"},
};

// Each channel's top, and a voltage of code 1001 on it: 1000.5 steps below.
inline constexpr std::array<double, 5> topVolts{2.6, 1.3, 1.3, 1.3, 1.3};
inline constexpr std::array<double, 5> middleVolts{2.385893, 1.077889, 1.077889, 1.077889, 1.077889};
inline constexpr int MiddleCode = 1001;

}  // namespace detail

inline const std::vector<RailEnd>& railEnds() {
  static const std::vector<RailEnd> ends = [] {
    const std::vector<detail::Rail> rails{
        {"I/O", "VddIo", 0, "[1.7236700000000003,2.600000]", detail::ioVolts},
        {"RAM", "VddRam", 1, "[0.39091000000000004,1.300000]", detail::coreVolts},
        {"logic", "VddLogic", 2, "[0.39091000000000004,1.300000]", detail::coreVolts},
        {"pixel digital", "VddPixelDigital", 3, "[0.39091000000000004,1.300000]", detail::coreVolts},
        {"pixel analog", "VddPixelAnalog", 4, "[0.39091000000000004,1.300000]", detail::coreVolts},
    };
    std::vector<RailEnd> all;
    for (const auto& rail : rails) {
      for (const auto& volts : rail.volts) {
        all.push_back({std::string(rail.what) + " " + volts.what, rail.channel, volts.volts, volts.code,
                       volts.refusedAs == nullptr ? std::string()
                                                  : std::string(rail.name) + " must be in " + rail.range +
                                                        " V. Actual: " + volts.refusedAs});
      }
    }
    return all;
  }();
  return ends;
}

// Sets every end through the setter of its channel (setters in channel
// order; `dacCode` reads the simulated DAC's channel). Each starts from code
// 1001 on its channel. A taken voltage reaches the channel as its code. A
// refused one raises its text and writes nothing: a write to another channel
// sent after it arrives while the channel still holds 1001 (the board sends
// its writes in order).
template <class Board>
void expectRailEnds(Board& board, const std::array<void (Board::*)(double), 5>& setters,
                    const std::function<int(int channel)>& dacCode) {
  const auto set = [&](int channel, double volts) {
    (board.*setters.at(static_cast<std::size_t>(channel)))(volts);
  };
  const auto setAndSee = [&](int channel, double volts, int code) {
    set(channel, volts);
    return eventually([&] { return dacCode(channel) == code; });
  };
  const auto top = [](int channel) { return detail::topVolts.at(static_cast<std::size_t>(channel)); };
  const auto middle = [](int channel) { return detail::middleVolts.at(static_cast<std::size_t>(channel)); };
  for (const RailEnd& end : railEnds()) {
    SCOPED_TRACE(end.what);
    const int other = (end.channel + 1) % 5;
    ASSERT_TRUE(setAndSee(end.channel, middle(end.channel), detail::MiddleCode));
    if (end.refusal.empty()) {
      EXPECT_TRUE(setAndSee(end.channel, end.volts, end.code));
      continue;
    }
    ASSERT_TRUE(setAndSee(other, top(other), 0));
    try {
      set(end.channel, end.volts);
      ADD_FAILURE() << "taken";
    } catch (const std::invalid_argument& error) {
      EXPECT_EQ(error.what(), end.refusal);
    }
    ASSERT_TRUE(setAndSee(other, middle(other), detail::MiddleCode));
    EXPECT_EQ(dacCode(end.channel), detail::MiddleCode) << "written";
  }
}

}  // namespace testsupport
