// The bias tables, parameters built from their rows, their checks and texts,
// and the parameter maps of a chip.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "helvo2/Helvo2Chip.h"

namespace helvo2 {
namespace {

// Checks the bias tables row by row and follows them into parameters and whole chips. A row, a
// generator and an optional branch mapping give a parameter its address and type, and the address
// selects the cookie that validation later compares. Maps are filled from the tables, and over a
// whole chip they must use each branch of a generator once, without gaps up to its last one.
// Validation is checked by its exact text, for which this function supplies the start of each
// line.
const util::NameFunction Context = [] { return std::string("Ctx"); };

TEST(ParameterTablesTest, RowCountsAndListOrders) {
  // The six tables together hold 2 + 52 + 6 + 5 + 14 + 14 = 93 rows.
  EXPECT_EQ(GlobalParameterInfo.size(), 2u);
  // An ASSERT, because rows 31 and 51 are read below and a shorter table would be indexed past its
  // end.
  ASSERT_EQ(CoreSpecificParameterInfo.size(), 52u);
  EXPECT_EQ(PairSpecificParameterInfo.size(), 6u);
  EXPECT_EQ(SadcGroupParameterInfo.size(), 5u);
  EXPECT_EQ(BioampCommonParameterInfo.size(), 14u);
  EXPECT_EQ(BioampChannelParameterInfo.size(), 14u);
  // The first 31 rows have the odd ids 3 to 63, and from here on the ids are even. This is the row
  // where the pattern breaks: 64 follows 63.
  EXPECT_EQ(CoreSpecificParameterInfo[31].name, "DESC_IGAIN_P");
  EXPECT_EQ(CoreSpecificParameterInfo[31].id, 64);
  // The last of the even ids: 64 + 2 * 20 = 104.
  EXPECT_EQ(CoreSpecificParameterInfo[51].name, "SYAM_STDW_N");
  EXPECT_EQ(CoreSpecificParameterInfo[51].id, 104);
  ASSERT_EQ(AercRegisters.size(), 8u);
  ASSERT_EQ(LatchTypes.size(), 15u);
  // Position and number must agree, without gaps. The number itself goes into the low bits of a
  // latch word, so a list out of order would address another latch.
  for (std::uint32_t i = 0; i < 15; ++i) EXPECT_EQ(static_cast<std::uint32_t>(LatchTypes[i]), i);
  for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(static_cast<std::uint32_t>(AercRegisters[i]), i);
}

struct TableRow {
  const char* name;
  // Branch as the table gives it, before a mapping moves it.
  int id;
  // Lower-case letter from the table, or 0 where the type has to be read from the end of the name.
  char type;
};

struct TableCase {
  const char* name;
  // Only the address is taken when the cases are set up. The rows are read when the test runs.
  const std::vector<ParameterInfo>* table;
  // Written out in full and not derived from the table, so an accidental edit of a table cannot
  // change what is expected of it.
  std::vector<TableRow> rows;
};

class ParameterTableRows : public testing::TestWithParam<TableCase> {};

// Every row, in order: a wrong branch id in any of them would program another
// bias of the chip.
TEST_P(ParameterTableRows, HoldTheNamesIdsAndTypeLettersInOrder) {
  const auto& table = *GetParam().table;
  const auto& rows = GetParam().rows;
  // Stops here on a different length, since the loop uses one index for both lists.
  ASSERT_EQ(table.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Compared position by position, so two swapped rows fail even though each is correct in
    // itself.
    EXPECT_EQ(table[i].name, rows[i].name) << "row " << i;
    EXPECT_EQ(table[i].id, rows[i].id) << rows[i].name;
    EXPECT_EQ(table[i].type, rows[i].type) << rows[i].name;
  }
}

// Rows with 0 have names ending in _N, _P or _V, from which the type can be taken. The others need
// a letter: BF1VG has no such ending, and NCCF_REF_L_V would count as switchable without its n.
// PG_BUF_N is in two tables with id 0, which works because the tables are placed on different
// generators.
INSTANTIATE_TEST_SUITE_P(
    Tables, ParameterTableRows,
    testing::Values(TableCase{"Global",
                              &GlobalParameterInfo,
                              {{"R2R_BUFFER_AMPB", 125, 'p'}, {"R2R_BUFFER_CCB", 126, 'n'}}},
                    TableCase{"CoreSpecific",
                              &CoreSpecificParameterInfo,
                              {{"SOIF_GAIN_N", 3, 0},    {"SOIF_LEAK_N", 5, 0},    {"SOIF_REFR_N", 7, 0},
                               {"SOIF_DC_P", 9, 0},      {"SOIF_SPKTHR_P", 11, 0}, {"SOIF_CC_N", 13, 0},
                               {"SOAD_PWTAU_N", 15, 0},  {"SOAD_GAIN_P", 17, 0},   {"SOAD_TAU_P", 19, 0},
                               {"SOAD_W_N", 21, 0},      {"SOAD_CASC_P", 23, 0},   {"SOCA_W_N", 25, 0},
                               {"SOCA_GAIN_P", 27, 0},   {"SOCA_TAU_P", 29, 0},    {"SOHO_VB_P", 31, 0},
                               {"SOHO_VH_P", 33, 0},     {"SOHO_VREF_P", 35, 0},   {"SOHO_VREF_L_P", 37, 0},
                               {"SOHO_VREF_H_P", 39, 0}, {"SOHO_VREF_M_P", 41, 0}, {"SOHO_VRST_P", 43, 0},
                               {"DEAM_ETAU_P", 45, 0},   {"DEAM_EGAIN_P", 47, 0},  {"DEAM_ITAU_P", 49, 0},
                               {"DEAM_IGAIN_P", 51, 0},  {"DENM_ETAU_P", 53, 0},   {"DENM_EGAIN_P", 55, 0},
                               {"DENM_ITAU_P", 57, 0},   {"DENM_IGAIN_P", 59, 0},  {"DEGA_IGAIN_P", 61, 0},
                               {"DEGA_ITAU_P", 63, 0},   {"DESC_IGAIN_P", 64, 0},  {"DESC_ITAU_P", 66, 0},
                               {"DEAM_REV_N", 68, 0},    {"DENM_REV_N", 70, 0},    {"DEGA_REV_P", 72, 0},
                               {"DENM_NMREV_N", 74, 0},  {"DEAM_VRES_P", 76, 0},   {"DEAM_HRES_P", 78, 0},
                               {"DEAM_NRES_P", 80, 0},   {"SYSA_VRES_N", 82, 0},   {"SYSA_VB_P", 84, 0},
                               {"SYPD_EXT_N", 86, 0},    {"SYPD_DLY0_P", 88, 0},   {"SYPD_DLY1_P", 90, 0},
                               {"SYPD_DLY2_P", 92, 0},   {"SYAM_W0_P", 94, 0},     {"SYAM_W1_P", 96, 0},
                               {"SYAM_W2_P", 98, 0},     {"SYAM_W3_P", 100, 0},    {"SYAW_STDSTR_N", 102, 0},
                               {"SYAM_STDW_N", 104, 0}}},
                    TableCase{"PairSpecific",
                              &PairSpecificParameterInfo,
                              {{"PG_BUF_N", 0, 0},
                               {"LBWR_VB_P", 1, 0},
                               {"NCCF_CAL_REFBIAS_V", 106, 0},
                               {"NCCF_CAL_OFFBIAS_P", 122, 0},
                               {"SYAM_STDWCCB", 123, 'n'},
                               {"SYAM_STDWAMPB", 124, 'p'}}},
                    TableCase{"SadcGroup",
                              &SadcGroupParameterInfo,
                              {{"NCCF_PWLK_P", 109, 0},
                               {"NCCF_HYS_P", 112, 0},
                               {"NCCF_BIAS_P", 115, 0},
                               {"NCCF_REF_L_V", 118, 'n'},
                               {"NCCF_REF_H_V", 121, 'n'}}},
                    TableCase{"BioampCommon",
                              &BioampCommonParameterInfo,
                              {{"PG_BUF_N", 0, 0},
                               {"BF1VG", 113, 'n'},
                               {"BF1VF", 114, 'n'},
                               {"BF1VQ", 115, 'n'},
                               {"BAVBSS", 116, 'p'},
                               {"BFVBIAS", 117, 'p'},
                               {"BAVBIAS", 118, 'p'},
                               {"BAVCAS", 119, 'n'},
                               {"BAVCASC", 120, 'n'},
                               {"BADCVBIAS", 121, 'p'},
                               {"BBVBIAS", 122, 'p'},
                               {"BADCREFRACTORY", 123, 'p'},
                               {"BCCB", 124, 'n'},
                               {"BAMPB", 125, 'p'}}},
                    TableCase{"BioampChannel",
                              &BioampChannelParameterInfo,
                              {{"BADCTHD", 1, 'n'},
                               {"BADCTHU", 2, 'p'},
                               {"BF2VG", 3, 'n'},
                               {"BF2VF", 4, 'n'},
                               {"BF2VQ", 5, 'n'},
                               {"BADCTHDC", 6, 'n'},
                               {"BADCTHUC", 7, 'p'},
                               {"BF3VG", 8, 'n'},
                               {"BADCTHDR", 9, 'n'},
                               {"BADCTHUR", 10, 'p'},
                               {"BF3VF", 11, 'n'},
                               {"BF3VQ", 12, 'n'},
                               {"BADCTHDFR", 13, 'n'},
                               {"BADCTHUFR", 14, 'p'}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Sorts the parameters of one map by generator. A multiset keeps a branch used twice as two
// entries, so the comparison later fails; a plain set would hide the clash.
void collect(const ParameterMap& map, std::map<std::uint32_t, std::multiset<std::uint32_t>>& branches) {
  for (const auto& [name, parameter] : map) {
    // Taken from the finished parameter and not from its row, so a mapping applied during
    // placement is included.
    const auto [generator, branch] = parameter.getPGAndBranchPair();
    branches[generator].insert(branch);
  }
}

// Two parameters on one branch would overwrite each other's bias. The tables alone cannot show
// this: the core table has id 3 but not 2, and 64 but not 65, so the branches in between must come
// from placing the same rows again with another mapping.
TEST(ParameterTablesTest, EveryGeneratorBranchIsUsedOnceAfterPlacement) {
  // Construction alone fills the maps; no configuration step is needed before they can be read.
  const Helvo2Chip chip;
  std::map<std::uint32_t, std::multiset<std::uint32_t>> branches;
  // All maps of the chip have to be collected. Leaving one out would show up below as missing
  // branches.
  for (const auto& core : chip.cores) collect(core.parameters, branches);
  collect(chip.globalParameters, branches);
  collect(chip.sharedParameters01, branches);
  collect(chip.sharedParameters23, branches);
  for (const auto& map : chip.sadcGroupParameters01) collect(map, branches);
  for (const auto& map : chip.sadcGroupParameters23) collect(map, branches);
  collect(chip.bioamps.commonParameters, branches);
  for (const auto& map : chip.bioamps.channelParameters) collect(map, branches);
  // Last branch in use on each generator. Counting from 0, that makes 127 + 125 + 126 = 378
  // parameters, the number of parameter words in a full write of a chip.
  const std::map<std::uint32_t, std::uint32_t> usedUpTo{{0, 126}, {1, 124}, {2, 125}};
  for (const auto& [generator, last] : usedUpTo) {
    std::multiset<std::uint32_t> expected;
    // The last branch is itself in use, hence <= and not <.
    for (std::uint32_t b = 0; b <= last; ++b) expected.insert(b);
    // operator[] gives an empty multiset for a generator with nothing placed on it, so that case
    // fails the comparison without throwing.
    EXPECT_EQ(branches[generator], expected) << "PG" << generator;
  }
}

struct BuiltCase {
  ParameterInfo row;
  ParamGen generator;
  // Empty when the row's id is used as it stands.
  BranchMapping mapping;
  // Generator number at bit 19 and branch at bit 12: PG1 branch 3 is 0x80000 + 0x3000 = 0x83000.
  std::uint64_t address;
  // Upper case in a parameter, although the table's letter is lower case.
  char type;
  ParameterType initial;
  // In these cases true just for the name ending in _V whose row gives no letter. A letter in the
  // row fixes the type.
  bool switchable;
  std::string text;
};

class ParameterFromRow : public testing::TestWithParam<BuiltCase> {};

// Values start at zero, and everything else in a new parameter follows from the row, the generator
// and the mapping. The text gives generator and branch, then coarse value, fine value and type.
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
  // The cookie's place is the address without its low 12 bits: 0x83000 gives index 0x83 = 131. A
  // parameter moved to another address would no longer carry the cookie of its place.
  EXPECT_EQ(parameter._cookie, parameterCookieMap().cookies[c.address >> 12]);
  EXPECT_EQ(parameter.toString(), c.text);
}

// Swaps the two branches of an even and odd pair: 64 becomes 65, and 65 becomes 64.
const BranchMapping Flip = [](std::uint8_t id) { return static_cast<std::uint8_t>(id ^ 1); };

// X_N with the letter p shows which source wins: the parameter is P despite its name. For BAMPB, 2
// << 19 = 0x100000 plus 125 << 12 = 0x7D000 gives 0x17D000. In the last case address and text both
// show branch 65, the mapped one, and not the 64 of the row.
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
    // The branch has seven bits, 12 to 18 of the address. 128 needs an eighth and would run into
    // the generator's bits.
    Helvo2Parameter({"BIG_N", 128}, ParamGen::PG0, {});
    // Reached only if the constructor returns. An exception of another type is not caught here and
    // fails the test too.
    FAIL();
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "ID for bias name BIG_N is too large.");
  }
  try {
    // The row has no letter and the name ends in none of _N, _P or _V, so there is nothing to take
    // a type from.
    Helvo2Parameter({"ODD_X", 3}, ParamGen::PG0, {});
    FAIL();
  } catch (const std::logic_error& error) {
    // std::out_of_range derives from std::logic_error, so this handler would catch the id failure
    // as well. The text is what tells the two apart.
    EXPECT_STREQ(error.what(), "Cannot determine P or N type for parameter name ODD_X");
  }
}

struct ValidationCase {
  const char* what;
  ParameterInfo row;
  // Edits a parameter that was valid until then, so the lines in the report all come from this one
  // change.
  std::function<void(Helvo2Parameter&)> change;
  // Complete expected text. An empty one also means that validate must return true.
  std::string report;
};

class ParameterValidation : public testing::TestWithParam<ValidationCase> {};

TEST_P(ParameterValidation, WritesTheLines) {
  // Always on PG1, so SOIF_GAIN_N has address 0x83000, which the reports print in decimal as
  // 536576.
  Helvo2Parameter parameter(GetParam().row, ParamGen::PG1, {});
  GetParam().change(parameter);
  std::ostringstream out;
  // Ties the result to the text: true goes with no lines, false with at least one.
  EXPECT_EQ(parameter.validate(Context, GetParam().row.name, out), GetParam().report.empty());
  EXPECT_EQ(out.str(), GetParam().report);
}

// A switchable type may be P or N, while a fixed one must stay as it was built, and the report's
// wording differs accordingly. Faults in values, address and cookie are tried on a parameter of
// fixed type.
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
                                     // Both values are one past their limit and both are reported,
                                     // so validation goes on after the first fault.
                                     p.coarseValue = 6;
                                     p.fineValue = 256;
                                   },
                                   "Ctx: Parameter SOIF_GAIN_N: coarseValue must be in [0,5]. Actual: 6\n"
                                   "Ctx: Parameter SOIF_GAIN_N: fineValue must be in [0,255]. Actual: 256\n"},
                    ValidationCase{"largest values",
                                   {"SOIF_GAIN_N", 3},
                                   [](auto& p) {
                                     // The limits themselves are allowed.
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

// Filling a map a second time adds what is missing and leaves the rest alone, generator included.
// It is therefore no way to reset or move entries.
TEST(ParameterMapTest, InitKeepsEntriesAlreadyThereAndPrintsWithPrefix) {
  ParameterMap map;
  // A table of just one row, so that PG_BUF_N is on PG0 before the whole table is placed on PG1.
  initParameterMap(map, {PairSpecificParameterInfo[0]}, ParamGen::PG0);
  // The prefix is put in front as it is. The space after 0/1 belongs to it and is not added.
  EXPECT_EQ(parameterMapToString(map, "Core 0/1 "), "Core 0/1 PG_BUF_N PG0 branch 0: (0,0,N)\n");
  // Marks the entry, so that replacing it later would be noticed.
  map.at("PG_BUF_N").coarseValue = 3;
  initParameterMap(map, PairSpecificParameterInfo, ParamGen::PG1);
  EXPECT_EQ(map.size(), 6u);
  EXPECT_EQ(map.at("PG_BUF_N").coarseValue, 3u);
  // Address 0 is PG0 branch 0. An entry built anew for PG1 would have 0x80000 here.
  EXPECT_EQ(map.at("PG_BUF_N")._address, 0u);
  // A name that was missing does go to PG1: 0x80000 + (1 << 12) = 0x81000.
  EXPECT_EQ(map.at("LBWR_VB_P")._address, 0x81000u);
  EXPECT_EQ(parameterMapToString({}, "x"), "");
}

TEST(ParameterMapTest, ValidationChecksEveryEntryWithItsName) {
  ParameterMap map;
  initParameterMap(map, SadcGroupParameterInfo, ParamGen::PG0);
  // Two entries get one fault each, which shows that the check does not stop at the first bad
  // parameter.
  map.at("NCCF_HYS_P").fineValue = 300;
  map.at("NCCF_BIAS_P").coarseValue = 9;
  std::ostringstream out;
  EXPECT_FALSE(validateParameters(map, Context, out));
  const std::string report = out.str();
  // Looks for each line on its own, so the order in which the map yields its entries does not
  // matter.
  EXPECT_NE(report.find("Ctx: Parameter NCCF_HYS_P: fineValue must be in [0,255]. Actual: 300\n"),
            std::string::npos);
  EXPECT_NE(report.find("Ctx: Parameter NCCF_BIAS_P: coarseValue must be in [0,5]. Actual: 9\n"),
            std::string::npos);
  std::ostringstream quiet;
  // A map without entries has nothing to fault and counts as valid.
  EXPECT_TRUE(validateParameters({}, Context, quiet));
}

TEST(CookieMapTest, ParameterAndCoreCookiesAreDrawnOnceAndNonNegative) {
  // The same object must come back on each call. If parameters were stamped from one table and
  // checked against another, valid ones would be refused.
  EXPECT_EQ(&parameterCookieMap(), &parameterCookieMap());
  EXPECT_EQ(&coreCookieMap(), &coreCookieMap());
  // The top bit stays clear, so a value from 2^63 up can stand for a cookie that no table holds.
  for (const auto cookie : parameterCookieMap().cookies) EXPECT_LE(cookie, 0x7FFFFFFFFFFFFFFFull);
  // Guards against a table filled with one repeated value, with which a parameter at a wrong
  // address would go unnoticed.
  EXPECT_NE(parameterCookieMap().cookies[0], parameterCookieMap().cookies[1]);
  // Drawn from the entropy source, not the clock: two maps built in the same
  // second differ.
  const util::CookieMap<4> first{util::DrawnFromRandomDevice{}};
  const util::CookieMap<4> second{util::DrawnFromRandomDevice{}};
  // If two tables came out alike, a record from another process would carry matching cookies and
  // pass the check.
  EXPECT_NE(first.cookies, second.cookies);
}

}  // namespace
}  // namespace helvo2
