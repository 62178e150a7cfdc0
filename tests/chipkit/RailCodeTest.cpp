// The DAC code of a supply rail's voltage on a rail whose constants are not
// the boards' own: top 1 V, 0.000104 V a step. The code is ceil((1 - V) /
// 0.000104) and the DAC takes 0 to 4095. In doubles 1 - 4095 steps,
// 0.57412, comes to 4096 on this rail, so its lowest voltage is the double
// above it, 0.5741200000000001.

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "chipkit/Fx3Board.h"

namespace chipkit {
namespace {

constexpr SupplyRail Rail{"VddTest", 0, 1.0, 0.000104};

struct RailCodeCase {
  const char* name;
  double volts;
  int code;             // taken
  const char* refusal;  // refused: the error's text
};

class RailCodeTest : public testing::TestWithParam<RailCodeCase> {};

TEST_P(RailCodeTest, IsTakenFromZeroTo4095AndRefusedOutside) {
  const auto& c = GetParam();
  if (c.refusal == nullptr) {
    EXPECT_EQ(railCode(Rail, c.volts), c.code);
    return;
  }
  try {
    railCode(Rail, c.volts);
    ADD_FAILURE() << "taken";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), c.refusal);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Volts, RailCodeTest,
    testing::Values(RailCodeCase{"Top", 1.0, 0, nullptr},
                    RailCodeCase{"HalfAStepPastTheTop", 1.000052, 0, nullptr},
                    RailCodeCase{"JustWithinAStepPastTheTop", 1.000103, 0, nullptr},
                    RailCodeCase{"AHundredAndAHalfStepsBelow", 0.989548, 101, nullptr},
                    RailCodeCase{"Lowest", 0.5741200000000001, 4095, nullptr},
                    RailCodeCase{"AStepAndAHalfPastTheTop", 1.000156, 0,
                                 "VddTest must be in [0.5741200000000001,1.000000] V. Actual: 1.000156"},
                    RailCodeCase{"TopMinus4095Steps", 0.57412, 0,
                                 "VddTest must be in [0.5741200000000001,1.000000] V. Actual: 0.574120"},
                    RailCodeCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), 0,
                                 "VddTest must be in [0.5741200000000001,1.000000] V. Actual: nan"},
                    RailCodeCase{"Infinite", std::numeric_limits<double>::infinity(), 0,
                                 "VddTest must be in [0.5741200000000001,1.000000] V. Actual: inf"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace chipkit
