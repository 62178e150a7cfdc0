// The linear bias scale: the table of strictly rising currents and the
// conversions between settings, currents and table positions, from the
// worked examples.

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <tuple>

#include "helvo1/LinearBias.h"

namespace helvo1 {
namespace {

// Pins the bias table entry by entry at its edges, then the lookups that move between a fine and
// coarse setting, a current and a table index. Coarse picks one of eight ranges and fine the step
// of 255 within it. Ranges overlap, so the table keeps only those settings that rise above the
// range before. Lookups for a setting that was left out must therefore land on a neighbouring
// entry. Currents are whole numbers in hundredths of a p unit and are compared exactly.
TEST(LinearBiasTable, HoldsTheRisingSettingsOfEveryRange) {
  const auto& table = LinearBias::table();
  ASSERT_EQ(table.size(), 1812U);
  const std::vector<std::tuple<int, int, float>> head{
      {0, 0, 0}, {1, 0, 6}, {2, 0, 12}, {3, 0, 18}, {4, 0, 24}};
  // In range 0 the index equals the fine value, and currents are rounded: step 1 of 255 in 1500 is
  // 5.88, stored as 6.
  for (std::size_t i = 0; i < head.size(); ++i) {
    EXPECT_EQ(std::tie(table[i].fine, table[i].coarse, table[i].current), head[i]) << i;
  }
  EXPECT_EQ(std::tie(table.back().fine, table.back().coarse, table.back().current),
            std::make_tuple(255, 7, 2400000000.0F));
  // The first entry of ranges 1 to 7 and each range's count.
  const std::vector<std::tuple<int, int, float>> firsts{
      {37, 1, 1524},    {33, 2, 10612},    {33, 3, 84118},    {34, 4, 666667},
      {32, 5, 5019608}, {32, 6, 40156864}, {35, 7, 329411776}};
  // Each range runs from its first fine value to 255, so range 1 has 255 - 37 + 1 = 219 entries. A
  // new first value changes the count and each later start.
  const std::vector<int> counts{256, 219, 223, 223, 222, 224, 224, 221};
  std::size_t start = 0;
  for (int coarse = 0; coarse < 8; ++coarse) {
    // Range 0 was checked above and has no row in firsts, hence the coarse - 1 below.
    if (coarse > 0) {
      const auto& first = table[start];
      EXPECT_EQ(std::tie(first.fine, first.coarse, first.current), firsts[coarse - 1]) << coarse;
    }
    start += counts[coarse];
  }
  EXPECT_EQ(start, 1812U);
  EXPECT_EQ(table[256].fine, 37);
}

TEST(LinearBias, MaxCurrentAndCurrentOfAStep) {
  EXPECT_EQ(LinearBias::getMaxCurrent(3), std::make_pair(6.5F, std::string("n")));
  EXPECT_EQ(LinearBias::getMaxCurrent(0), std::make_pair(15.0F, std::string("p")));
  // The unit scales the result: 1 p is 100, 1 n is 100000 and 1 u is 100000000, so 24 u at full
  // step gives 2400000000.
  EXPECT_EQ(LinearBias::getCurrent(255, 24, "u"), 2400000000.0F);
  EXPECT_EQ(LinearBias::getCurrent(255, 15, "p"), 1500.0F);
  EXPECT_EQ(LinearBias::getCurrent(255, 6.5F, "n"), 650000.0F);
}

// Pairs a setting with the current and index of the table entry it resolves to, which can differ
// from the setting's own current.
struct InfoCase {
  int fine, coarse;
  float current;
  int index;
};

class LinearBiasInfo : public testing::TestWithParam<InfoCase> {};

// A setting in the table keeps its own entry: (5, 0) gives index 5, although an upward search for
// its unrounded 29.41 would give 6. One that is not in the table is searched upward by current.
// (36, 1) comes to a little over 1482, just above entry 252, and so resolves to entry 253 at 1488.
TEST_P(LinearBiasInfo, ResolvesASettingToItsTableEntry) {
  const auto c = GetParam();
  EXPECT_EQ(LinearBias::getLinearBiasInfo(c.fine, c.coarse), std::make_pair(c.current, c.index));
}

INSTANTIATE_TEST_SUITE_P(WorkedExamples, LinearBiasInfo,
                         testing::Values(InfoCase{5, 0, 29, 5}, InfoCase{255, 7, 2400000000.0F, 1811},
                                         InfoCase{10, 1, 412, 70}, InfoCase{36, 1, 1488, 253},
                                         InfoCase{30, 6, 37647060, 1351}));

TEST(LinearBias, SearchesUpwardAndDownward) {
  // The argument types choose the overload: two ints look up a setting and return -1 if the table
  // lacks it, while a float and a bool search by current, upward for true.
  EXPECT_EQ(LinearBias::getLinearBiasIndex(36, 1), -1);
  EXPECT_EQ(LinearBias::getLinearBiasIndex(5, 0), 5);
  EXPECT_EQ(LinearBias::getLinearBiasIndex(1500.0F, true), 255);
  EXPECT_EQ(LinearBias::getLinearBiasIndex(1500.0F, false), 255);
  // 1510 lies between entry 255 at 1500 and entry 256 at 1524, so the direction decides.
  EXPECT_EQ(LinearBias::getLinearBiasIndex(1510.0F, true), 256);
  EXPECT_EQ(LinearBias::getLinearBiasIndex(1510.0F, false), 255);
  EXPECT_EQ(LinearBias::getLinearBiasIndex(29.4F, true), 6);
  EXPECT_EQ(LinearBias::getLinearBiasIndex(29.4F, false), 5);
  // Searches stop at the ends of the table: above the top gives 1811 even upward, below zero gives
  // 0 even downward. Index lookups clamp the same way.
  EXPECT_EQ(LinearBias::getLinearBiasIndex(3e9F, true), 1811);
  EXPECT_EQ(LinearBias::getFineCoarseValues(3e9F, true), std::make_pair(255, 7));
  EXPECT_EQ(LinearBias::getFineCoarseValues(29.4F, false), std::make_pair(5, 0));
  EXPECT_EQ(LinearBias::getLinearBiasIndex(-5.0F, false), 0);
  EXPECT_EQ(LinearBias::getLinearBiasValue(5000), 2400000000.0F);
  EXPECT_EQ(LinearBias::getLinearBiasValue(-1), 0.0F);
  EXPECT_EQ(LinearBias::getLinearBiasValue(256), 1524.0F);
  EXPECT_EQ(LinearBias::getLinearBiasValue(1811), 2400000000.0F);
  EXPECT_EQ(LinearBias::getLinearBiasIndex(0, 0), 0);
  EXPECT_EQ(LinearBias::getLinearBiasIndex(255, 7), 1811);
  EXPECT_EQ(LinearBias::getLinearBiasIndex(256, 7), -1);
  // Within the tolerance of an entry counts as equal to it.
  EXPECT_EQ(LinearBias::getLinearBiasIndex(FLT_EPSILON, true), 0);
  // Twice the tolerance no longer counts as entry 0, so the upward search moves on to entry 1.
  EXPECT_EQ(LinearBias::getLinearBiasIndex(2 * FLT_EPSILON, true), 1);
  EXPECT_EQ(LinearBias::getLinearBiasIndex(5.9F, false), 0);
  EXPECT_EQ(LinearBias::getLinearBiasIndex(6.0F, false), 1);
}

TEST(LinearBias, ACoarseValueOutsideTheRangesIsRefused) {
  EXPECT_THROW(LinearBias::getMaxCurrent(8), std::invalid_argument);
  EXPECT_THROW(LinearBias::getMaxCurrent(-1), std::invalid_argument);
  EXPECT_THROW(LinearBias::getLinearBiasInfo(10, 9), std::invalid_argument);
}

}  // namespace
}  // namespace helvo1
