// Cores, the DVS interface, the bioamps and the chip: defaults, AER register
// contents, validation lines and texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "helvo2/Helvo2Configuration.h"

namespace helvo2 {
namespace {

// The name carries no trailing space, so the separator belongs to the validator's own text: the
// DVS lines below begin "Chip 0 DVS Interface" while the bioamp switch lines begin "Chip
// 0Bioamps".
const util::NameFunction Context = [] { return std::string("Chip 0"); };

// Ties the two results of validate together: it must return true exactly when it wrote nothing.
// Tests that go through this helper get that check along with the text.
std::string report(const Helvo2Chip& chip, std::uint32_t index = 0) {
  std::ostringstream out;
  const bool valid = chip.validate(index, out);
  EXPECT_EQ(valid, out.str().empty());
  return out.str();
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Cores 0 and 1 draw from generator 0, cores 2 and 3 from generator 1. SOIF_GAIN_N shows the flip:
// branch 3 on core 2 but branch 2 on core 1, which differ in the lowest bit alone.
TEST(CoreTest, ChipCoresCarryTheirGeneratorAndFlippedBranches) {
  const Helvo2Chip chip;
  EXPECT_EQ(chip.cores[1].parameters.at("SOIF_GAIN_N").getPGAndBranchPair(),
            (std::pair<std::uint32_t, std::uint32_t>{0, 2}));
  EXPECT_EQ(chip.cores[1].parameters.at("DESC_IGAIN_P").getPGAndBranchPair(),
            (std::pair<std::uint32_t, std::uint32_t>{0, 65}));
  EXPECT_EQ(chip.cores[2].parameters.at("SOIF_GAIN_N").getPGAndBranchPair(),
            (std::pair<std::uint32_t, std::uint32_t>{1, 3}));
  EXPECT_EQ(chip.cores[3].parameters.at("SYAM_STDW_N").getPGAndBranchPair(),
            (std::pair<std::uint32_t, std::uint32_t>{1, 105}));
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(chip.cores[i].getId(), i);
    // The cookie must match the map's entry for the core's index, because validation rejects a
    // core whose cookie differs even when its id is fine.
    EXPECT_EQ(chip.cores[i]._cookie, coreCookieMap().cookies[i]);
    EXPECT_EQ(chip.cores[i].parameters.size(), 52u);
  }
}

// The id is stored before the range check throws, so a failed init leaves the core holding id 4. A
// later init with a good id recovers it.
TEST(CoreTest, InitAboveThreeThrowsAfterStoringTheId) {
  Helvo2Core core;
  EXPECT_THROW(core.init(4), std::out_of_range);
  EXPECT_EQ(core._id, 4u);
  core.init(1);
  core.parameters.at("SOIF_GAIN_N").fineValue = 9;
  // A repeated init with the same id must not rebuild the parameter map, or the fine value 9 set
  // above would fall back to its default 0.
  core.init(1);
  EXPECT_EQ(core.parameters.at("SOIF_GAIN_N").fineValue, 9u);
}

// The bits are active for disabled signals, so a default core yields 0. SoifMem has bit 1 on even
// cores and moves up to bit 2 on odd ones, which gives 4 for core 1.
TEST(CoreTest, SadcEnableBitsSetOneBitPerDisabledSignalOneHigherOnOddCores) {
  Helvo2Chip chip;
  EXPECT_EQ(chip.cores[0].getSadcEnableBits(), 0u);
  chip.cores[1].sadcEnables.SoifMem = false;
  EXPECT_EQ(chip.cores[1].getSadcEnableBits(), 4u);
  chip.cores[0].sadcEnables.SohoDegain = false;
  EXPECT_EQ(chip.cores[0].getSadcEnableBits(), 1u << 29);
  Helvo2Core::CoreSadcEnables none;
  // Pairs by index with the bit table below, so an entry moved in one array must move in the
  // other.
  bool Helvo2Core::CoreSadcEnables::*const flags[] = {
      &Helvo2Core::CoreSadcEnables::SoifMem,    &Helvo2Core::CoreSadcEnables::SoifRefectory,
      &Helvo2Core::CoreSadcEnables::SoadDpi,    &Helvo2Core::CoreSadcEnables::SocaDpi,
      &Helvo2Core::CoreSadcEnables::DeamEdpi,   &Helvo2Core::CoreSadcEnables::DeamIdpi,
      &Helvo2Core::CoreSadcEnables::DenmEdpi,   &Helvo2Core::CoreSadcEnables::DenmIdpi,
      &Helvo2Core::CoreSadcEnables::DegaIdpi,   &Helvo2Core::CoreSadcEnables::DescIdpi,
      &Helvo2Core::CoreSadcEnables::SyW42,      &Helvo2Core::CoreSadcEnables::SyW21,
      &Helvo2Core::CoreSadcEnables::SohoSogain, &Helvo2Core::CoreSadcEnables::SohoDegain};
  // Positions for an even core. They run in steps of two to leave room for the odd core's bit
  // beside each one; the wider steps from 3 to 6 and from 20 to 23 leave bits 5 and 22 free for
  // chip flags.
  const std::uint32_t bits[] = {1, 3, 6, 8, 10, 12, 14, 16, 18, 20, 23, 25, 27, 29};
  for (std::size_t i = 0; i < 14; ++i) {
    // Copying a core from the chip brings its id along, and the parity of that id decides whether
    // the bits shift. Clearing the enables sets them back to true, so one signal is off per round.
    Helvo2Core even = chip.cores[2];
    even.sadcEnables = {};
    even.sadcEnables.*flags[i] = false;
    EXPECT_EQ(even.getSadcEnableBits(), 1u << bits[i]) << i;
    // Gathers the disabled signals over the loop, ending with all fourteen off for the odd-core
    // check after it.
    none.*flags[i] = false;
  }
  Helvo2Core odd = chip.cores[3];
  odd.sadcEnables = none;
  // The fourteen positions moved up by one: 2, 4, 7, 9, 11, 13, 15, 17, 19, 21, 24, 26, 28 and 30.
  EXPECT_EQ(odd.getSadcEnableBits(), 0x552AAA94u);
}

// The caller supplies the positions in the order SYAW buffer, neuron monitoring, pulse extender 1,
// pulse extender 2. The core sets the bit of a switch that is on and leaves the others at zero.
TEST(CoreTest, MonitorBufferContributionAtTheGivenPositions) {
  Helvo2Core core;
  core.neuronMonitoringOn = true;
  core.enablePulseExtenderMonitor2 = true;
  using M = MonitorBufferEnableBits;
  // Monitoring takes position 4 and extender 2 takes position 11, so 16 + 2048 = 2064.
  EXPECT_EQ(core.getMbeContrib(M{2}, M{4}, M{10}, M{11}), 2064u);
  core = {};
  core.enableSyawStdbufAn = true;
  core.enablePulseExtenderMonitor1 = true;
  EXPECT_EQ(core.getMbeContrib(M{2}, M{4}, M{10}, M{11}), (1u << 2) | (1u << 10));
}

// Messages name a core by its stored id and not by its slot in the array: the core in slot 2 is
// reported as core 9. A bad id does not stop the checks on neurons and parameters.
TEST(CoreTest, ValidationReportsAForeignIdAndNamesTheCoreEverywhere) {
  Helvo2Chip chip;
  chip.cores[2]._id = 9;
  chip.cores[2].neurons[200].destinations[0].yHop = -9;
  chip.cores[2].parameters.at("SOAD_GAIN_P").fineValue = 300;
  // Changes the cookie and leaves the id at 1, so this core is reported as invalid although its id
  // is in range.
  chip.cores[1]._cookie ^= 1;
  const std::string text = report(chip);
  EXPECT_TRUE(contains(text, "Chip 0 core id 9 is invalid.\n"));
  EXPECT_TRUE(contains(text, "Chip 0 core id 1 is invalid.\n"));
  EXPECT_TRUE(
      contains(text, "Chip 0 core 9, neuron 200, destination 0: yHop must be in [-7,7]. Actual: -9\n"));
  EXPECT_TRUE(
      contains(text, "Chip 0 core 9: Parameter SOAD_GAIN_P: fineValue must be in [0,255]. Actual: 300\n"));
}

TEST(CoreTest, TextStartsWithIdAndMonitorAndEndsWithSwitches) {
  Helvo2Core core;
  core.init(2);
  const std::string text = core.toString();
  // Comparing the find result with 0 pins the text to the very start, where a plain search would
  // accept it anywhere.
  EXPECT_EQ(text.find("Core 2:\nneuronMonitoringOn = false\nmonitoredNeuron = 0\n"), 0u);
  EXPECT_TRUE(contains(text, "SOIF_GAIN_N PG1 branch 3: (0,0,N)\n"));
  const std::string tail =
      "SOHO_DEGAIN = true\nenableSYAW_STDBUF_AN = false\nenablePulseExtenderMonitor1 = false\n"
      "enablePulseExtenderMonitor2 = false\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(Helvo2Core::CoreSadcEnables{}.toString(),
            "SOIF_MEM = true\nSOIF_REFRACTORY = true\nSOAD_DPI = true\nSOCA_DPI = true\nDEAM_EDPI = true\n"
            "DEAM_IDPI = true\nDENM_EDPI = true\nDENM_IDPI = true\nDEGA_IDPI = true\nDESC_IDPI = true\n"
            "SY_W42 = true\nSY_W21 = true\nSOHO_SOGAIN = true\nSOHO_DEGAIN = true\n");
}

// The default delay of 4 ns is stored as code 0, which is why register 0 can be zero while the
// text still prints 4ns.
TEST(DvsInterfaceTest, DefaultValidatesPrintsAndHasRegisterZero) {
  const Helvo2DvsInterface dvs;
  std::ostringstream out;
  EXPECT_TRUE(dvs.validate(Context, out));
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(dvs.getAercRegisterContent(AercRegister{0}), 0u);
  EXPECT_EQ(
      dvs.toString(),
      "dropEvents = false\ndvsMode = Dvs128\noffEvents = false\nonEvents = false\npoolingShift = (0,0)\n"
      "copyEvents = false\ncopyHop = (+0,+0)\ndavisReqAckBugfixDelay = 4ns\norigin = (0,0)\nmax = (0,0)\n");
}

// Fields from the low end: drop at bit 0, mode at 1 and 2, on-events at 3, off-events at 4,
// pooling x at 5 and 6, pooling y at 7 and 8, copy at 9, the hop at 10 to 13 and the delay code at
// 14 and 15. Each hop axis is a magnitude bit followed by a sign bit.
TEST(DvsInterfaceTest, RegisterZeroPacksEveryField) {
  Helvo2DvsInterface dvs;
  dvs.dvsMode = DvsMode::Davis346;
  dvs.onEvents = true;
  dvs.poolingShift = {1, 2};
  dvs.copyHop = {-1, 1};
  dvs.davisReqAckBugfixDelay_ns = 32;
  // Mode 2 gives 4, on-events 8, pooling x 32, pooling y 256, hop x of -1 gives 1024 + 2048, hop y
  // of +1 gives 4096 and delay code 3 gives 49152; together 56620.
  EXPECT_EQ(dvs.getAercRegisterContent(AercRegister{0}), 56620u);
  dvs = {};
  dvs.dropEvents = true;
  dvs.offEvents = true;
  dvs.copyEvents = true;
  dvs.copyHop = {1, -1};
  dvs.dvsMode = DvsMode::Davis240c;
  dvs.davisReqAckBugfixDelay_ns = 8;
  // The hop is now (1,-1), so x sets 0x400 alone while y sets its magnitude 0x1000 and its sign
  // 0x2000. The delay of 8 ns is code 1, or 0x4000.
  EXPECT_EQ(dvs.getAercRegisterContent(AercRegister{0}),
            0x1u | 0x2 | 0x10 | 0x200 | 0x400 | 0x1000 | 0x2000 | 0x4000);
  dvs.davisReqAckBugfixDelay_ns = 16;
  // The delay is the topmost field, so shifting by 14 leaves just its code: 4, 8, 16 and 32 ns map
  // to 0, 1, 2 and 3.
  EXPECT_EQ(dvs.getAercRegisterContent(AercRegister{0}) >> 14, 2u);
  EXPECT_EQ(dvs.toString().find("dropEvents = true\ndvsMode = Davis240c\noffEvents = true\n"), 0u);
  // Value 3 fits the two mode bits but has no name, and the text must say so instead of failing.
  dvs.dvsMode = static_cast<DvsMode>(3);
  EXPECT_TRUE(contains(dvs.toString(), "dvsMode = unknown\n"));
  EXPECT_TRUE(contains(dvs.toString(), "copyHop = (+1,-1)\n"));
}

// Both corners pack the same way, x in the low nine bits and y in the nine above. The limit 511 is
// the largest value that fits, so x cannot run into y.
TEST(DvsInterfaceTest, WindowRegistersAndBadRegisters) {
  Helvo2DvsInterface dvs;
  dvs.origin = {3, 5};
  dvs.max = {511, 300};
  EXPECT_EQ(dvs.getAercRegisterContent(AercRegister{1}), (5u << 9) | 3);
  EXPECT_EQ(dvs.getAercRegisterContent(AercRegister{2}), (300u << 9) | 511);
  try {
    // Register 3 belongs to the bioamps, so the DVS interface must refuse it by number.
    dvs.getAercRegisterContent(AercRegister{3});
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Bad reg argument (3) to getAercRegisterContent");
  }
}

// Validation goes on after a failure and writes one line per bad component. The other halves of
// the pairs are legal, with pooling y of 3 right on its limit, so they must produce no line.
TEST(DvsInterfaceTest, ValidationLines) {
  Helvo2DvsInterface dvs;
  dvs.poolingShift = {5, 3};
  dvs.copyHop = {0, -2};
  dvs.davisReqAckBugfixDelay_ns = 5;
  dvs.origin = {512, 0};
  dvs.max = {0, 600};
  dvs.pixelDestinations[12].xHop = 9;
  dvs.filter.insert({600, 2});
  std::ostringstream out;
  EXPECT_FALSE(dvs.validate(Context, out));
  EXPECT_EQ(out.str(),
            "Chip 0 DVS Interface: poolingShift.x must be in [0,3]. Actual: 5\n"
            "Chip 0 DVS Interface: copyHop.y must be in [-1,1]. Actual: -2\n"
            "Chip 0 DVS Interface: davisReqAckBugfixDelay_ns must be in {4, 8, 16, 32}. Actual: 5\n"
            "Chip 0 DVS Interface: origin.x must be in [0,511]. Actual: 512\n"
            "Chip 0 DVS Interface: max.y must be in [0,511]. Actual: 600\n"
            "Chip 0 DVS Interface: pixelDestinations[12]: xHop must be in [-7,7]. Actual: 9\n"
            "Chip 0 DVS Interface: filter element (600,2).x must be in [0,511]. Actual: 600\n");
}

TEST(DvsInterfaceTest, FilterHoldsAtMostSixtyFourPixels) {
  Helvo2DvsInterface dvs;
  for (unsigned i = 0; i < 64; ++i) dvs.filter.insert({i, 1});
  std::ostringstream out;
  EXPECT_TRUE(dvs.validate(Context, out));
  // Pixel (0,0) is not among the 64 already there, which lie in row 1, so the size really becomes
  // 65. The first validation wrote nothing, so the stream can be reused.
  dvs.filter.insert({0, 0});
  EXPECT_FALSE(dvs.validate(Context, out));
  EXPECT_EQ(out.str(), "Chip 0 DVS Interface: filter size must be in [0,64]. Actual: 65\n");
}

// The order and the merging fit a key of 512 * y + x: (300,0) gives 300 and comes before (5,1)
// with 517.
TEST(DvsInterfaceTest, FilterOrdersByRowThenColumnAndMergesEqualKeys) {
  Helvo2DvsFilter filter{{5, 1}, {300, 0}};
  EXPECT_EQ(filter.begin()->x, 300u);
  filter.insert({512, 0});
  EXPECT_EQ(filter.size(), 3u);
  // (512,0) and (0,1) both have key 512, so this insert adds nothing. An x above 511 reaches into
  // the next row, and validation reports such a pixel.
  filter.insert({0, 1});
  EXPECT_EQ(filter.size(), 3u);
}

// Register 3 holds the powerdown at bit 0, gain at bits 1 and 2, separate parameters at bit 3 and
// the six monitors at bits 10 to 15. Register 4 holds the two routes, fifteen bits each, with
// route 0 at the bottom.
TEST(BioampsTest, DefaultsRegistersAndText) {
  Helvo2Bioamps bioamps;
  EXPECT_EQ(bioamps.getAercRegisterContent(AercRegister{3}), 0u);
  EXPECT_EQ(bioamps.getAercRegisterContent(AercRegister{4}), 0u);
  const std::string text = bioamps.toString();
  // A default route prints four dashes for its unset cores, then the signed hops, then the tag.
  const std::string tail = "route[0] = {----(+0,+0)0}\nroute[1] = {----(+0,+0)0}\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_TRUE(contains(text, "Channel 2 BADCTHD PG2 branch 29: (0,0,N)\n"));
  EXPECT_TRUE(
      contains(text,
               "\nparamGen2Powerdown = false\ngain = 0\nseparateParameters = false\n"
               "monitorChannelTHUC = false\nmonitorChannelTHDC = false\nmonitorChannelQFRUC = false\n"
               "monitorChannelORUC = false\nmonitorChannelOSUC = false\nmonitorChannelOAUC = false\n"));
  EXPECT_EQ(bioamps.channelParameters[7].at("BADCTHUFR").getPGAndBranchPair().second, 112u);
  bioamps.gain = 3;
  bioamps.paramGen2Powerdown = true;
  bioamps.monitorChannelOauc = true;
  // Powerdown gives 1, gain 3 gives 6 and the OAUC monitor gives 32768, so 32775.
  EXPECT_EQ(bioamps.getAercRegisterContent(AercRegister{3}), 32775u);
  bioamps = {};
  bioamps.separateParameters = true;
  bioamps.monitorChannelThuc = true;
  bioamps.monitorChannelThdc = true;
  bioamps.monitorChannelQfruc = true;
  bioamps.monitorChannelOruc = true;
  bioamps.monitorChannelOsuc = true;
  EXPECT_EQ(bioamps.getAercRegisterContent(AercRegister{3}), 0x8u | 0x7C00);
  bioamps.route[1].core[0] = true;
  bioamps.route[1].tag = 5;
  // Route 1 starts at bit 15, where its core 0 sets 32768. Its tag sits twelve bits higher, and 5
  // << 27 is 671088640.
  EXPECT_EQ(bioamps.getAercRegisterContent(AercRegister{4}), 671121408u);
  bioamps.route[0].xHop = -1;
  bioamps.route[0].tag = 7;
  // Route 0 adds its own bits without disturbing route 1: a hop of -1 is 0x10 plus the sign 0x80,
  // and tag 7 is 0x7000.
  EXPECT_EQ(bioamps.getAercRegisterContent(AercRegister{4}), 671121408u | 0x7090);
  EXPECT_THROW(bioamps.getAercRegisterContent(AercRegister{5}), std::invalid_argument);
}

// The faults are planted out of order on purpose of the comparison: the lines must still come as
// common parameters, channels, gain, then routes by index. A route tag stops at 7 because it has
// three bits in register 4.
TEST(BioampsTest, ValidationLines) {
  Helvo2Bioamps bioamps;
  bioamps.channelParameters[3].at("BADCTHD").fineValue = 300;
  bioamps.commonParameters.at("BCCB").coarseValue = 6;
  bioamps.gain = 4;
  bioamps.route[1].tag = 9;
  bioamps.route[0].tag = 8;
  std::ostringstream out;
  EXPECT_FALSE(bioamps.validate(Context, out));
  EXPECT_EQ(out.str(),
            "Chip 0 bioamps common parameters: Parameter BCCB: coarseValue must be in [0,5]. Actual: 6\n"
            "Chip 0 bioamps channel [3]: Parameter BADCTHD: fineValue must be in [0,255]. Actual: 300\n"
            "Chip 0Bioamps: gain must be in [0,3]. Actual: 4\n"
            "Chip 0Bioamps route[0]: Tag must be in [0,7]. Actual: 8\n"
            "Chip 0Bioamps route[1]: Tag must be in [0,7]. Actual: 9\n");
}

// Enables are true by default and a set bit means disabled, so an untouched chip gives zero in
// every listed register.
TEST(ChipTest, DefaultChipValidatesAndItsRegistersAreZero) {
  const Helvo2Chip chip;
  EXPECT_EQ(report(chip), "");
  for (const auto reg : AercRegisters) EXPECT_EQ(chip.getAercRegisterContent(reg), 0u);
  EXPECT_EQ(chip.sadcGroupParameters23[2].at("NCCF_PWLK_P").getPGAndBranchPair(),
            (std::pair<std::uint32_t, std::uint32_t>{1, 107}));
  EXPECT_EQ(chip.sadcGroupParameters01[0].at("NCCF_REF_H_V").getPGAndBranchPair(),
            (std::pair<std::uint32_t, std::uint32_t>{0, 121}));
  try {
    chip.getAercRegisterContent(AercRegister{8});
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Bad reg argument (8) to getAercRegisterContent");
  }
}

// Register 5 serves cores 0 and 1 with the Pg0 flags, register 6 serves cores 2 and 3 with the Pg1
// flags. The flags fill bits 0, 5, 22 and 31, which the core signals leave free.
TEST(ChipTest, SadcRegistersCombineCoresAndNccfFlags) {
  Helvo2Chip chip;
  chip.sadcEnables.NccfExtinViGroup2Pg0 = false;
  EXPECT_EQ(chip.getAercRegisterContent(AercRegister{5}), 1u << 31);
  EXPECT_EQ(chip.getAercRegisterContent(AercRegister{6}), 0u);
  chip = {};
  chip.cores[3].sadcEnables.SoifMem = false;
  EXPECT_EQ(chip.getAercRegisterContent(AercRegister{6}), 4u);
  chip.cores[2].sadcEnables.SoifMem = false;
  chip.sadcEnables.NccfExtinViGroup0Pg1 = false;
  chip.sadcEnables.NccfCalRefbiasVGroup1Pg1 = false;
  chip.sadcEnables.NccfCalRefbiasVGroup2Pg1 = false;
  chip.sadcEnables.NccfExtinViGroup2Pg1 = false;
  // SoifMem gives bit 1 for core 2 and bit 2 for core 3; the four flags add bits 0, 5, 22 and 31.
  EXPECT_EQ(chip.getAercRegisterContent(AercRegister{6}), 0x80400027u);
  chip.cores[0].sadcEnables.SyW21 = false;
  chip.cores[1].sadcEnables.SyW21 = false;
  chip.sadcEnables.NccfExtinViGroup0Pg0 = false;
  chip.sadcEnables.NccfCalRefbiasVGroup1Pg0 = false;
  chip.sadcEnables.NccfCalRefbiasVGroup2Pg0 = false;
  // SyW21 gives bit 25 for core 0 and bit 26 for core 1. Bit 31 stays clear because the reset
  // above turned the Group2 Pg0 flag back on.
  EXPECT_EQ(chip.getAercRegisterContent(AercRegister{5}), 0x06400021u);
}

// From the low end: SYAW buffers in bits 0 to 3, neuron monitors in 4 to 7, reference monitors in
// 8 and 9, pulse extenders in 10 to 17, powerdowns in 18 and 19.
TEST(ChipTest, RegisterSevenCollectsMonitorsAndSwitches) {
  Helvo2Chip chip;
  for (auto& core : chip.cores) core.enableSyawStdbufAn = true;
  EXPECT_EQ(chip.getAercRegisterContent(AercRegister{7}), 0xFu);
  chip = {};
  for (auto& core : chip.cores) core.neuronMonitoringOn = true;
  EXPECT_EQ(chip.getAercRegisterContent(AercRegister{7}), 0xF0u);
  // Two bits per core, monitor 1 before monitor 2, in core order.
  const std::uint32_t pulseBits[4][2] = {{10, 11}, {12, 13}, {14, 15}, {16, 17}};
  for (std::size_t c = 0; c < 4; ++c) {
    chip = {};
    chip.cores[c].enablePulseExtenderMonitor1 = true;
    EXPECT_EQ(chip.getAercRegisterContent(AercRegister{7}), 1u << pulseBits[c][0]);
    chip = {};
    chip.cores[c].enablePulseExtenderMonitor2 = true;
    EXPECT_EQ(chip.getAercRegisterContent(AercRegister{7}), 1u << pulseBits[c][1]);
  }
  chip = {};
  chip.enablePg0ReferenceMonitor = true;
  chip.enablePg1ReferenceMonitor = true;
  chip.paramGen0Powerdown = true;
  chip.paramGen1Powerdown = true;
  EXPECT_EQ(chip.getAercRegisterContent(AercRegister{7}), 0xC0300u);
  chip.cores[2].enableSyawStdbufAn = true;
  // The SYAW bits do not follow core order: core 2 sets bit 0. The earlier check with all four
  // cores on cannot show this.
  EXPECT_EQ(chip.getAercRegisterContent(AercRegister{7}), 0xC0301u);
}

// Small values show that the chip passes these registers through unchanged. Gain 1 reads as 2
// since it starts at bit 1, and tag 1 reads as 0x1000 since it starts at bit 12.
TEST(ChipTest, RegistersZeroToFourComeFromDvsAndBioamps) {
  Helvo2Chip chip;
  chip.dvsIf.dropEvents = true;
  chip.dvsIf.origin = {1, 0};
  chip.dvsIf.max = {2, 0};
  chip.bioamps.gain = 1;
  chip.bioamps.route[0].tag = 1;
  EXPECT_EQ(chip.getAercRegisterContent(AercRegister{0}), 1u);
  EXPECT_EQ(chip.getAercRegisterContent(AercRegister{1}), 1u);
  EXPECT_EQ(chip.getAercRegisterContent(AercRegister{2}), 2u);
  EXPECT_EQ(chip.getAercRegisterContent(AercRegister{3}), 2u);
  EXPECT_EQ(chip.getAercRegisterContent(AercRegister{4}), 0x1000u);
}

TEST(ChipTest, ValidationLinesOfTheChipItself) {
  Helvo2Chip chip;
  chip.enablePg0ReferenceMonitor = true;
  chip.enablePg1ReferenceMonitor = true;
  EXPECT_EQ(
      report(chip, 2),
      "Chip 2: only one of enablePG0ReferenceMonitor and enablePG1ReferenceMonitor can be enabled at one "
      "time.\n");
  chip = {};
  // One extender monitor on the whole chip is allowed. The rule counts both kinds across the
  // cores, so monitor 2 on core 3 clashes with monitor 1 on core 0.
  chip.cores[0].enablePulseExtenderMonitor1 = true;
  EXPECT_EQ(report(chip), "");
  chip.cores[3].enablePulseExtenderMonitor2 = true;
  EXPECT_EQ(report(chip),
            "Chip 0: only one of enablePulseExtenderMonitor1 and enablePulseExtenderMonitor2 across all "
            "cores can be "
            "enabled at one time.\n");
}

// Looks for single lines instead of comparing the whole report, so it fixes the name given to each
// map but not the order of the lines.
TEST(ChipTest, ValidationNamesEveryMap) {
  Helvo2Chip chip;
  chip.globalParameters.at("R2R_BUFFER_CCB").coarseValue = 7;
  chip.sharedParameters01.at("PG_BUF_N").coarseValue = 7;
  chip.sharedParameters23.at("PG_BUF_N").coarseValue = 7;
  chip.sadcGroupParameters01[1].at("NCCF_HYS_P").coarseValue = 7;
  chip.sadcGroupParameters23[2].at("NCCF_HYS_P").coarseValue = 7;
  chip.sadcGroupParameters01[0].at("NCCF_BIAS_P").fineValue = 256;
  chip.dvsIf.poolingShift.y = 4;
  chip.bioamps.gain = 9;
  chip.cores[3].neurons[1].synapses[2].tag = 4000;
  const std::string text = report(chip, 1);
  for (const char* line :
       {"Chip 1 global parameters: Parameter R2R_BUFFER_CCB: coarseValue must be in [0,5]. Actual: 7\n",
        "Chip 1 core 0/1 shared parameters: Parameter PG_BUF_N: coarseValue must be in [0,5]. Actual: 7\n",
        "Chip 1 core 2/3 shared parameters: Parameter PG_BUF_N: coarseValue must be in [0,5]. Actual: 7\n",
        "Chip 1 core 0/1 SADC group 1 parameters: Parameter NCCF_HYS_P: coarseValue must be in [0,5]. "
        "Actual: 7\n",
        "Chip 1 core 2/3 SADC group 2 parameters: Parameter NCCF_HYS_P: coarseValue must be in [0,5]. "
        "Actual: 7\n",
        "Chip 1 core 0/1 SADC group 0 parameters: Parameter NCCF_BIAS_P: fineValue must be in [0,255]. "
        "Actual: 256\n",
        "Chip 1 DVS Interface: poolingShift.y must be in [0,3]. Actual: 4\n",
        "Chip 1Bioamps: gain must be in [0,3]. Actual: 9\n",
        "Chip 1 core 3, neuron 1, synapse 2: Tag must be in [0,2047]. Actual: 4000\n"}) {
    EXPECT_TRUE(contains(text, line)) << line;
  }
}

TEST(ChipTest, TextListsMapsEnablesAndSwitchesAsNumbers) {
  Helvo2Chip chip;
  chip.paramGen1Powerdown = true;
  const std::string text = chip.toString();
  EXPECT_TRUE(contains(text, "R2R_BUFFER_AMPB PG0 branch 125: (0,0,P)\n"));
  EXPECT_TRUE(contains(text, "Core 0/1 PG_BUF_N PG0 branch 0: (0,0,N)\n"));
  EXPECT_TRUE(contains(text, "Core 2/3 PG_BUF_N PG1 branch 0: (0,0,N)\n"));
  EXPECT_TRUE(contains(text, "Core 0/1 Group 2 NCCF_PWLK_P PG0 branch 107: (0,0,P)\n"));
  EXPECT_TRUE(contains(text, "Core 2/3 Group 1 NCCF_REF_H_V PG1 branch 120: (0,0,N)\n"));
  EXPECT_TRUE(contains(text, "Core 0/1 Group 0 NCCF_PWLK_P PG0 branch 109: (0,0,P)\n"));
  EXPECT_TRUE(contains(text, "Core 2/3 Group 0 NCCF_HYS_P PG1 branch 112: (0,0,P)\n"));
  // 44 parameter lines, 8 enable lines and 4 switch lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 56);
  // The PG1 enables come before the PG0 ones. Enables print as words, the four switches as 0 or 1.
  const std::string tail =
      "NCCF_EXTIN_VI_Group0_PG1 = true\nNCCF_CAL_REFBIAS_V_Group1_PG1 = true\nNCCF_CAL_REFBIAS_V_Group2_PG1 "
      "= true\n"
      "NCCF_EXTIN_VI_Group2_PG1 = true\nNCCF_EXTIN_VI_Group0_PG0 = true\nNCCF_CAL_REFBIAS_V_Group1_PG0 = "
      "true\n"
      "NCCF_CAL_REFBIAS_V_Group2_PG0 = true\nNCCF_EXTIN_VI_Group2_PG0 = true\nenablePG0ReferenceMonitor = 0\n"
      "enablePG1ReferenceMonitor = 0\nparamGen0Powerdown = 0\nparamGen1Powerdown = 1\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// Growing keeps the existing chips and appends default ones. Requests for 1 or 0 leave the three
// chips alone, and 9 is cut to 4 without an error.
TEST(ConfigurationTest, NumberOfChipsOnlyGrowsUpToFour) {
  Helvo2Configuration config;
  ASSERT_EQ(config.chips.size(), 1u);
  config.chips[0].paramGen0Powerdown = true;
  config.setNumberOfChips(3);
  ASSERT_EQ(config.chips.size(), 3u);
  EXPECT_TRUE(config.chips[0].paramGen0Powerdown);
  EXPECT_FALSE(config.chips[2].paramGen0Powerdown);
  config.setNumberOfChips(1);
  config.setNumberOfChips(0);
  EXPECT_EQ(config.chips.size(), 3u);
  config.setNumberOfChips(9);
  EXPECT_EQ(config.chips.size(), 4u);
}

TEST(ConfigurationTest, ValidationNumbersTheChipsAndChecksThemAll) {
  Helvo2Configuration config;
  config.setNumberOfChips(3);
  config.chips[0].bioamps.gain = 4;
  config.chips[2].bioamps.gain = 5;
  std::ostringstream out;
  EXPECT_FALSE(config.validate(out));
  EXPECT_EQ(
      out.str(),
      "Chip 0Bioamps: gain must be in [0,3]. Actual: 4\nChip 2Bioamps: gain must be in [0,3]. Actual: 5\n");
  // A configuration with no chips is valid. The stream still holds the lines from above, so just
  // the return value is checked here.
  Helvo2Configuration empty;
  empty.chips.clear();
  EXPECT_TRUE(empty.validate(out));
}

TEST(ChipTest, CopiesKeepCookiesAndMovesTakeTheMaps) {
  Helvo2Chip chip;
  chip.dvsIf.filter.insert({1, 2});
  const Helvo2Chip copy = chip;
  EXPECT_TRUE(copy == chip);
  EXPECT_EQ(copy.cores[3]._cookie, coreCookieMap().cookies[3]);
  Helvo2Chip moved = std::move(chip);
  EXPECT_TRUE(moved == copy);
  // Assigns to a chip that was moved from, which must leave it complete again.
  chip = copy;
  // Self-assignment as code meets it, through another name for the chip.
  const Helvo2Chip& same = chip;
  chip = same;
  EXPECT_TRUE(chip == copy);
}

}  // namespace
}  // namespace helvo2
