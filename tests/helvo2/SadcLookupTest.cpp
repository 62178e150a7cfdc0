// SADC channel names and the lookups of core and NCCF signals.

#include <gtest/gtest.h>

#include <string>

#include "helvo2/SadcLookup.h"

namespace helvo2 {
namespace {

// Checks that signal names resolve to SADC channel numbers and that channel numbers resolve back
// to descriptions. Core signals are looked up by name and core, NCCF signals by name, group and
// parameter generator, each through its own function. A lookup that finds nothing returns
// 0xFFFFFFFF, while a description that does not exist is a null pointer. The last test joins both
// directions, so the lookup and the descriptions must change together.
struct CoreCase {
  const char* name;
  std::uint32_t core;
  std::uint32_t channel;
};

class CoreSignalLookup : public testing::TestWithParam<CoreCase> {};

TEST_P(CoreSignalLookup, FindsTheChannel) {
  EXPECT_EQ(sadcLookupAerAddress(GetParam().name, GetParam().core), GetParam().channel);
}

// Channels do not rise with the core number: SOIF_MEM is 33 on core 0 but 2 on core 3. The last
// three cases and the lower-case name yield no channel, because names are case-sensitive, cores
// end at 3 and NCCF names belong to the other lookup.
INSTANTIATE_TEST_SUITE_P(Examples, CoreSignalLookup,
                         testing::Values(CoreCase{"SOIF_MEM", 0, 33}, CoreCase{"SOIF_MEM", 3, 2},
                                         CoreCase{"SOHO_DEGAIN", 1, 62}, CoreCase{"SOHO_DEGAIN", 2, 29},
                                         CoreCase{"SY_W42", 2, 23}, CoreCase{"soif_mem", 0, 0xFFFFFFFF},
                                         CoreCase{"SOIF_MEM", 4, 0xFFFFFFFF},
                                         CoreCase{"NCCF_EXTIN_VI", 0, 0xFFFFFFFF}));

struct NccfCase {
  const char* name;
  std::uint32_t group;
  ParamGen generator;
  std::uint32_t channel;
};

class NccfSignalLookup : public testing::TestWithParam<NccfCase> {};

TEST_P(NccfSignalLookup, FindsTheChannel) {
  EXPECT_EQ(sadcLookupAerAddressNccf(GetParam().name, GetParam().group, GetParam().generator),
            GetParam().channel);
}

// Not every combination exists: NCCF_EXTIN_VI has channels for groups 0 and 2 but none for group 1
// with PG0, and a core signal's name is not found here.
INSTANTIATE_TEST_SUITE_P(Examples, NccfSignalLookup,
                         testing::Values(NccfCase{"NCCF_EXTIN_VI", 0, ParamGen::PG1, 0},
                                         NccfCase{"NCCF_EXTIN_VI", 0, ParamGen::PG0, 32},
                                         NccfCase{"NCCF_EXTIN_VI", 2, ParamGen::PG1, 31},
                                         NccfCase{"NCCF_CAL_REFBIAS_V", 2, ParamGen::PG0, 54},
                                         NccfCase{"NCCF_CAL_REFBIAS_V", 1, ParamGen::PG1, 5},
                                         NccfCase{"NCCF_EXTIN_VI", 1, ParamGen::PG0, 0xFFFFFFFF},
                                         NccfCase{"NCCF_CAL_REFBIAS_V", 0, ParamGen::PG0, 0xFFFFFFFF},
                                         NccfCase{"NCCF_CAL_REFBIAS_V", 1, ParamGen::PG2, 0xFFFFFFFF},
                                         NccfCase{"SOIF_MEM", 0, ParamGen::PG0, 0xFFFFFFFF}));

TEST(SadcDescriptionTest, NamesEveryChannelAndNothingBeyond) {
  // The space in "group 0" differs from the "group0" of channel 32, and the comparison is exact.
  EXPECT_STREQ(getSadcDescription(0), "NCCF_EXTIN_VI group 0 PG1");
  EXPECT_STREQ(getSadcDescription(32), "NCCF_EXTIN_VI group0 PG0");
  EXPECT_STREQ(getSadcDescription(33), "Core0 SOIF_MEM");
  EXPECT_STREQ(getSadcDescription(2), "Core3 SOIF_MEM");
  EXPECT_STREQ(getSadcDescription(54), "NCCF_CAL_REFBIAS_V group2 PG0");
  EXPECT_STREQ(getSadcDescription(62), "Core1 SOHO_DEGAIN");
  EXPECT_STREQ(getSadcDescription(63), "NCCF_EXTIN_VI group2 PG0");
  // Valid channels run from 0 to 63, so 64 is the first without a text.
  EXPECT_EQ(getSadcDescription(64), nullptr);
}

TEST(SadcDescriptionTest, EveryCoreSignalLookupIsDescribedByItsCoreAndName) {
  for (const char* name :
       {"SOIF_MEM", "SOIF_REFRACTORY", "SOAD_DPI", "SOCA_DPI", "DEAM_EDPI", "DEAM_IDPI", "DENM_EDPI",
        "DENM_IDPI", "DEGA_IDPI", "DESC_IDPI", "SY_W42", "SY_W21", "SOHO_SOGAIN", "SOHO_DEGAIN"}) {
    // Fourteen names on four cores cover 56 of the 64 channels.
    for (std::uint32_t core = 0; core < 4; ++core) {
      const char* text = getSadcDescription(sadcLookupAerAddress(name, core));
      // This must stop the test on null, since building a std::string from a null pointer is
      // undefined.
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(std::string(text), "Core" + std::to_string(core) + " " + name);
    }
  }
}

}  // namespace
}  // namespace helvo2
