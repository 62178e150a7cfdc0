// The bias tables, parameters built from their rows, their checks and texts,
// and the parameter maps of a chip.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "helvo2/Helvo2Chip.h"

namespace helvo2 {
namespace {

const util::NameFunction Context = [] { return std::string("Ctx"); };

TEST(ParameterTablesTest, RowCountsAndListOrders) {
  EXPECT_EQ(GlobalParameterInfo.size(), 2u);
  EXPECT_EQ(CoreSpecificParameterInfo.size(), 52u);
  EXPECT_EQ(PairSpecificParameterInfo.size(), 6u);
  EXPECT_EQ(SadcGroupParameterInfo.size(), 5u);
  EXPECT_EQ(BioampCommonParameterInfo.size(), 14u);
  EXPECT_EQ(BioampChannelParameterInfo.size(), 14u);
  EXPECT_EQ(CoreSpecificParameterInfo[31].name, "DESC_IGAIN_P");
  EXPECT_EQ(CoreSpecificParameterInfo[31].id, 64);
  EXPECT_EQ(CoreSpecificParameterInfo[51].name, "SYAM_STDW_N");
  EXPECT_EQ(CoreSpecificParameterInfo[51].id, 104);
  ASSERT_EQ(AercRegisters.size(), 8u);
  ASSERT_EQ(LatchTypes.size(), 15u);
  for (std::uint32_t i = 0; i < 15; ++i) EXPECT_EQ(static_cast<std::uint32_t>(LatchTypes[i]), i);
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(static_cast<std::uint32_t>(AercRegisters[i]), i);
}

void collect(const ParameterMap& map, std::map<std::uint32_t, std::multiset<std::uint32_t>>& branches) {
  for (const auto& [name, parameter] : map) {
    const auto [generator, branch] = parameter.getPGAndBranchPair();
    branches[generator].insert(branch);
  }
}

TEST(ParameterTablesTest, EveryGeneratorBranchIsUsedOnceAfterPlacement) {
  const Helvo2Chip chip;
  std::map<std::uint32_t, std::multiset<std::uint32_t>> branches;
  for (const auto& core : chip.cores) collect(core.parameters, branches);
  collect(chip.globalParameters, branches);
  collect(chip.sharedParameters01, branches);
  collect(chip.sharedParameters23, branches);
  for (const auto& map : chip.sadcGroupParameters01) collect(map, branches);
  for (const auto& map : chip.sadcGroupParameters23) collect(map, branches);
  collect(chip.bioamps.commonParameters, branches);
  for (const auto& map : chip.bioamps.channelParameters) collect(map, branches);
  const std::map<std::uint32_t, std::uint32_t> usedUpTo{{0, 126}, {1, 124}, {2, 125}};
  for (const auto& [generator, last] : usedUpTo) {
    std::multiset<std::uint32_t> expected;
    for (std::uint32_t b = 0; b <= last; ++b) expected.insert(b);
    EXPECT_EQ(branches[generator], expected) << "PG" << generator;
  }
}

struct BuiltCase {
  ParameterInfo row;
  ParamGen generator;
  BranchMapping mapping;
  std::uint64_t address;
  char type;
  ParameterType initial;
  bool switchable;
  std::string text;
};

class ParameterFromRow : public testing::TestWithParam<BuiltCase> {};

TEST_P(ParameterFromRow, TakesAddressTypeAndCookie) {
  const auto& c = GetParam();
  const Helvo2Parameter parameter(c.row, c.generator, c.mapping);
  EXPECT_EQ(parameter._address, c.address);
  EXPECT_EQ(parameter.type, c.type);
  EXPECT_EQ(parameter._initialType, c.initial);
  EXPECT_EQ(parameter._switchableType, c.switchable);
  EXPECT_EQ(parameter.isTypeSwitchable(), c.switchable);
  EXPECT_EQ(parameter.getInitialType(), c.initial == ParameterType::n ? 'N' : 'P');
  EXPECT_EQ(parameter.coarseValue, 0u);
  EXPECT_EQ(parameter.fineValue, 0u);
  EXPECT_EQ(parameter._cookie, parameterCookieMap().cookies[c.address >> 12]);
  EXPECT_EQ(parameter.toString(), c.text);
}

const BranchMapping Flip = [](std::uint8_t id) { return static_cast<std::uint8_t>(id ^ 1); };

INSTANTIATE_TEST_SUITE_P(Rows, ParameterFromRow,
                         testing::Values(BuiltCase{{"SOIF_GAIN_N", 3},
                                                   ParamGen::PG1,
                                                   {},
                                                   0x83000,
                                                   'N',
                                                   ParameterType::n,
                                                   false,
                                                   "PG1 branch 3: (0,0,N)"},
                                         BuiltCase{{"SOIF_DC_P", 9},
                                                   ParamGen::PG0,
                                                   {},
                                                   0x9000,
                                                   'P',
                                                   ParameterType::p,
                                                   false,
                                                   "PG0 branch 9: (0,0,P)"},
                                         BuiltCase{{"NCCF_CAL_REFBIAS_V", 106},
                                                   ParamGen::PG0,
                                                   {},
                                                   0x6A000,
                                                   'N',
                                                   ParameterType::n,
                                                   true,
                                                   "PG0 branch 106: (0,0,N)"},
                                         BuiltCase{{"NCCF_REF_L_V", 118, 'n'},
                                                   ParamGen::PG1,
                                                   {},
                                                   0xF6000,
                                                   'N',
                                                   ParameterType::n,
                                                   false,
                                                   "PG1 branch 118: (0,0,N)"},
                                         BuiltCase{{"X_N", 5, 'p'},
                                                   ParamGen::PG0,
                                                   {},
                                                   0x5000,
                                                   'P',
                                                   ParameterType::p,
                                                   false,
                                                   "PG0 branch 5: (0,0,P)"},
                                         BuiltCase{{"BAMPB", 125, 'p'},
                                                   ParamGen::PG2,
                                                   {},
                                                   0x17D000,
                                                   'P',
                                                   ParameterType::p,
                                                   false,
                                                   "PG2 branch 125: (0,0,P)"},
                                         BuiltCase{{"R2R_BUFFER_CCB", 126, 'n'},
                                                   ParamGen::PG0,
                                                   {},
                                                   0x7E000,
                                                   'N',
                                                   ParameterType::n,
                                                   false,
                                                   "PG0 branch 126: (0,0,N)"},
                                         BuiltCase{{"DESC_IGAIN_P", 64},
                                                   ParamGen::PG0,
                                                   Flip,
                                                   0x41000,
                                                   'P',
                                                   ParameterType::p,
                                                   false,
                                                   "PG0 branch 65: (0,0,P)"}));

TEST(ParameterTest, BrokenRowsThrow) {
  try {
    Helvo2Parameter({"BIG_N", 128}, ParamGen::PG0, {});
    FAIL();
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "ID for bias name BIG_N is too large.");
  }
  try {
    Helvo2Parameter({"ODD_X", 3}, ParamGen::PG0, {});
    FAIL();
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "Cannot determine P or N type for parameter name ODD_X");
  }
}

struct ValidationCase {
  const char* what;
  ParameterInfo row;
  std::function<void(Helvo2Parameter&)> change;
  std::string report;
};

class ParameterValidation : public testing::TestWithParam<ValidationCase> {};

TEST_P(ParameterValidation, WritesTheLines) {
  Helvo2Parameter parameter(GetParam().row, ParamGen::PG1, {});
  GetParam().change(parameter);
  std::ostringstream out;
  EXPECT_EQ(parameter.validate(Context, GetParam().row.name, out), GetParam().report.empty());
  EXPECT_EQ(out.str(), GetParam().report);
}

INSTANTIATE_TEST_SUITE_P(
    Checks, ParameterValidation,
    testing::Values(ValidationCase{"valid", {"SOIF_GAIN_N", 3}, [](auto&) {}, ""},
                    ValidationCase{
                        "switched", {"NCCF_CAL_REFBIAS_V", 106}, [](auto& p) { p.type = 'P'; }, ""},
                    ValidationCase{"bad switchable type",
                                   {"NCCF_CAL_REFBIAS_V", 106},
                                   [](auto& p) { p.type = 'X'; },
                                   "Ctx: Parameter NCCF_CAL_REFBIAS_V: type must be in {P, N}. Actual: X\n"},
                    ValidationCase{"fixed type",
                                   {"SOIF_GAIN_N", 3},
                                   [](auto& p) { p.type = 'P'; },
                                   "Ctx: Parameter SOIF_GAIN_N: type must be N. Actual: P\n"},
                    ValidationCase{"fixed P type",
                                   {"SOIF_DC_P", 9},
                                   [](auto& p) { p.type = 'N'; },
                                   "Ctx: Parameter SOIF_DC_P: type must be P. Actual: N\n"},
                    ValidationCase{"values",
                                   {"SOIF_GAIN_N", 3},
                                   [](auto& p) {
                                     p.coarseValue = 6;
                                     p.fineValue = 256;
                                   },
                                   "Ctx: Parameter SOIF_GAIN_N: coarseValue must be in [0,5]. Actual: 6\n"
                                   "Ctx: Parameter SOIF_GAIN_N: fineValue must be in [0,255]. Actual: 256\n"},
                    ValidationCase{"largest values",
                                   {"SOIF_GAIN_N", 3},
                                   [](auto& p) {
                                     p.coarseValue = 5;
                                     p.fineValue = 255;
                                   },
                                   ""},
                    ValidationCase{"generator 3",
                                   {"SOIF_GAIN_N", 3},
                                   [](auto& p) { p._address |= 0x180000; },
                                   "Ctx: Parameter SOIF_GAIN_N: address 1585152 is invalid.\n"
                                   "Ctx: Parameter SOIF_GAIN_N: address 1585152 is invalid.\n"},
                    ValidationCase{"stray low bit",
                                   {"SOIF_GAIN_N", 3},
                                   [](auto& p) { p._address |= 1; },
                                   "Ctx: Parameter SOIF_GAIN_N: address 536577 is invalid.\n"},
                    ValidationCase{"stray high bit",
                                   {"SOIF_GAIN_N", 3},
                                   [](auto& p) { p._address |= std::uint64_t{1} << 44; },
                                   "Ctx: Parameter SOIF_GAIN_N: address 17592186580992 is invalid.\n"
                                   "Ctx: Parameter SOIF_GAIN_N: address 17592186580992 is invalid.\n"},
                    ValidationCase{"cookie",
                                   {"SOIF_GAIN_N", 3},
                                   [](auto& p) { p._cookie ^= 1; },
                                   "Ctx: Parameter SOIF_GAIN_N: address 536576 is invalid.\n"}));

TEST(ParameterMapTest, InitKeepsEntriesAlreadyThereAndPrintsWithPrefix) {
  ParameterMap map;
  initParameterMap(map, {PairSpecificParameterInfo[0]}, ParamGen::PG0);
  EXPECT_EQ(parameterMapToString(map, "Core 0/1 "), "Core 0/1 PG_BUF_N PG0 branch 0: (0,0,N)\n");
  map.at("PG_BUF_N").coarseValue = 3;
  initParameterMap(map, PairSpecificParameterInfo, ParamGen::PG1);
  EXPECT_EQ(map.size(), 6u);
  EXPECT_EQ(map.at("PG_BUF_N").coarseValue, 3u);
  EXPECT_EQ(map.at("PG_BUF_N")._address, 0u);
  EXPECT_EQ(map.at("LBWR_VB_P")._address, 0x81000u);
  EXPECT_EQ(parameterMapToString({}, "x"), "");
}

TEST(ParameterMapTest, ValidationChecksEveryEntryWithItsName) {
  ParameterMap map;
  initParameterMap(map, SadcGroupParameterInfo, ParamGen::PG0);
  map.at("NCCF_HYS_P").fineValue = 300;
  map.at("NCCF_BIAS_P").coarseValue = 9;
  std::ostringstream out;
  EXPECT_FALSE(validateParameters(map, Context, out));
  const std::string report = out.str();
  EXPECT_NE(report.find("Ctx: Parameter NCCF_HYS_P: fineValue must be in [0,255]. Actual: 300\n"),
            std::string::npos);
  EXPECT_NE(report.find("Ctx: Parameter NCCF_BIAS_P: coarseValue must be in [0,5]. Actual: 9\n"),
            std::string::npos);
  std::ostringstream quiet;
  EXPECT_TRUE(validateParameters({}, Context, quiet));
}

TEST(CookieMapTest, ParameterAndCoreCookiesAreDrawnOnceAndNonNegative) {
  EXPECT_EQ(&parameterCookieMap(), &parameterCookieMap());
  EXPECT_EQ(&coreCookieMap(), &coreCookieMap());
  for (const auto cookie : parameterCookieMap().cookies) EXPECT_LE(cookie, 0x7FFFFFFFFFFFFFFFull);
  EXPECT_NE(parameterCookieMap().cookies[0], parameterCookieMap().cookies[1]);
  // Drawn from the entropy source, not the clock: two maps built in the same
  // second differ.
  const util::CookieMap<4> first{util::DrawnFromRandomDevice{}};
  const util::CookieMap<4> second{util::DrawnFromRandomDevice{}};
  EXPECT_NE(first.cookies, second.cookies);
}

}  // namespace
}  // namespace helvo2
