// The FPGA spike generator and the Poisson generator over the board wrapper
// of a simulated board: the words they pack, the registers they write, the
// notices of repeated states and their argument checks.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "helvo1/Helvo1FpgaSpikeGen.h"
#include "helvo1/Helvo1PoissonGen.h"
#include "helvo1/Helvo1Wrapper.h"
#include "helvo1/SimBoardFixture.h"

namespace helvo1 {
namespace {

using simcaer::ConfigWrite;
using Writes = std::vector<ConfigWrite>;

// Checks how stimuli and rates travel from the two generators to the simulated board. Packing is
// tested first as a pure function, with tables of accepted and refused events. The fixture then
// opens a wrapper, the generators write through it, and the tests read back the board's recorded
// SRAM, register and rate writes. Those records accumulate within a test, so the expected lists
// depend on call order and show that repeated or refused calls added nothing.
struct PackCase {
  FpgaSpikeEvent event;
  std::uint16_t word;
};

class StimulusWord : public ::testing::TestWithParam<PackCase> {};

TEST_P(StimulusWord, PacksMaskNeuronAndChip) {
  EXPECT_EQ(fpgaSpikeEventToBitwise(GetParam().event), GetParam().word);
}

// Bits 0-3 hold the core mask, bits 4-5 the neuron's bits 8-9, bits 6-13 its low eight bits, and
// bits 14-15 the chip. Mask 1 with neuron 5 gives 5 << 6 | 1 = 0x141, while neuron 0x300 has only
// its upper two bits set and lands at 0x30. Neuron 0x155 reads the same in either arrangement, so
// the other cases are what catch a plain shift by four. The fourth event field never enters the
// word.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, StimulusWord,
                         ::testing::Values(PackCase{{2, 0x155, 2, 7}, 0x9552}, PackCase{{1, 5, 0, 0}, 0x141},
                                           PackCase{{15, 1023, 3, 0}, 0xFFFF},
                                           PackCase{{0, 0x300, 0, 0}, 0x30}, PackCase{{0, 0, 1, 0}, 0x4000},
                                           PackCase{{8, 0x80, 0, 0}, 0x2008}));

struct RefusedCase {
  // Becomes the suffix of the generated test name, so it must be unique and free of spaces and
  // punctuation.
  const char* name;
  FpgaSpikeEvent event;
  const char* message;
};

class RefusedStimulus : public ::testing::TestWithParam<RefusedCase> {};

// A mask of 16 would otherwise give the word of neuron 256, a neuron of 1024
// the word of neuron 0 and chip 4 the word of chip 0.
TEST_P(RefusedStimulus, NamesTheFieldThatDoesNotFit) {
  try {
    fpgaSpikeEventToBitwise(GetParam().event);
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), GetParam().message);
  }
}

// The last case breaks three limits at once and fixes the order of the checks: the core mask is
// reported first.
INSTANTIATE_TEST_SUITE_P(
    FieldsWiderThanTheirBits, RefusedStimulus,
    ::testing::Values(
        RefusedCase{"CoreMask",
                    {16, 0, 0, 0},
                    "FpgaSpikeEvent coreMask 16 does not fit in the 4 bits of its stimulus word"},
        RefusedCase{"NeuronId",
                    {0, 1024, 0, 0},
                    "FpgaSpikeEvent neuronId 1024 does not fit in the 10 bits of its stimulus word"},
        RefusedCase{"TargetChip",
                    {0, 0, 4, 0},
                    "FpgaSpikeEvent targetChip 4 does not fit in the 2 bits of its stimulus word"},
        RefusedCase{"AllOnesNamesTheFirstField",
                    {0xFFFF, 0xFFFF, 0xFFFF, 0},
                    "FpgaSpikeEvent coreMask 65535 does not fit in the 4 bits of its stimulus word"}),
    [](const auto& info) { return std::string(info.param.name); });

class GeneratorsTest : public testing::SimBoardTest {
 protected:
  void SetUp() override {
    // The base fixture prepares the simulated board, so it must run before the wrapper opens one.
    SimBoardTest::SetUp();
    wrapper = std::make_unique<Helvo1Wrapper>(0);
  }
  // Generators take the wrapper by reference. Held by the fixture, it outlives those that are
  // local to a test body.
  std::unique_ptr<Helvo1Wrapper> wrapper;
};

TEST_F(GeneratorsTest, SpikeGenPreloadsOneOrTwoWordsPerStimulus) {
  Helvo1FpgaSpikeGen gen(*wrapper);
  gen.setBaseAddr(100);
  std::vector<FpgaSpikeEvent> events{{1, 5, 0, 9}, {2, 0x155, 2, 8}, {15, 1023, 3, 7}};
  gen.preloadStimulus(events);
  EXPECT_EQ(board->fpgaSram(),
            (std::map<std::uint32_t, std::uint16_t>{{100, 0x141}, {101, 0x9552}, {102, 0xFFFF}}));
  // The stored count is the number of stimuli less one, so three events give 2.
  EXPECT_EQ(gen.getStimCount(), 2);
  // The mode has to be set before preloading, because it decides the layout: each stimulus word is
  // now followed by its event's fourth field.
  gen.setVariableIsiMode(true);
  gen.setBaseAddr(0);
  gen.preloadStimulus(events);
  const auto sram = board->fpgaSram();
  EXPECT_EQ(
      (std::vector<std::uint16_t>{sram.at(0), sram.at(1), sram.at(2), sram.at(3), sram.at(4), sram.at(5)}),
      (std::vector<std::uint16_t>{0x141, 9, 0x9552, 8, 0xFFFF, 7}));
  // The count register gets 2 both times, although the second preload stored six words: it counts
  // stimuli, not words.
  EXPECT_EQ(board->configWrites(), (Writes{{16, 2, 100}, {16, 3, 2}, {16, 1, 1}, {16, 2, 0}, {16, 3, 2}}));
  std::vector<FpgaSpikeEvent> none;
  EXPECT_THROW(gen.preloadStimulus(none), std::invalid_argument);
  EXPECT_EQ(gen.getStimCount(), 2);
}

TEST_F(GeneratorsTest, SpikeGenPreloadsNothingWhenAStimulusIsRefused) {
  Helvo1FpgaSpikeGen gen(*wrapper);
  // The valid event comes first, so an implementation that wrote each word as it packed it would
  // leave 0x141 in SRAM.
  std::vector<FpgaSpikeEvent> events{{1, 5, 0, 9}, {16, 5, 0, 9}};
  EXPECT_THROW(gen.preloadStimulus(events), std::invalid_argument);
  EXPECT_TRUE(board->fpgaSram().empty());
  EXPECT_TRUE(board->configWrites().empty());
  EXPECT_EQ(gen.getStimCount(), 0);
}

TEST_F(GeneratorsTest, SpikeGenWritesSettersAndNoticesRepeatedStates) {
  Helvo1FpgaSpikeGen gen(*wrapper);
  ::testing::internal::CaptureStdout();
  // A new generator is stopped with both modes off, so these three calls and the second start only
  // print; the first write recorded below is the start.
  gen.stop();
  gen.setRepeatMode(false);
  gen.setVariableIsiMode(false);
  gen.start();
  gen.start();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "FpgaSpikeGen already off!\nRepeatMode already 0\nVariableIsiMode already 0\nFpgaSpikeGen "
            "already on!\n");
  gen.setBaseAddr(0);
  // The register takes the 32-bit pattern 0xFFFFFFFF, while the getter still answers -1.
  gen.setStimCount(-1);
  gen.setIsi(50);
  gen.setIsiMultiplier(3);
  gen.setRepeatMode(true);
  gen.stop();
  EXPECT_EQ(
      board->configWrites(),
      (Writes{{16, 0, 1}, {16, 2, 0}, {16, 3, 0xFFFFFFFF}, {16, 4, 50}, {16, 5, 3}, {16, 6, 1}, {16, 0, 0}}));
  EXPECT_EQ(std::make_tuple(gen.isRunning(), gen.getRepeatMode(), gen.getIsi(), gen.getIsiMultiplier(),
                            gen.getBaseAddr(), gen.getStimCount(), gen.getModuleType()),
            std::make_tuple(false, true, 50, 3, 0, -1, FpgaModuleType::SpikeGen));
}

TEST_F(GeneratorsTest, SpikeGenModesSwitchOffAgain) {
  Helvo1FpgaSpikeGen gen(*wrapper);
  gen.setRepeatMode(true);
  gen.setRepeatMode(false);
  gen.setVariableIsiMode(true);
  gen.setVariableIsiMode(false);
  EXPECT_EQ(board->configWrites(), (Writes{{16, 6, 1}, {16, 6, 0}, {16, 1, 1}, {16, 1, 0}}));
}

TEST_F(GeneratorsTest, AShorterRateVectorReadsZeroPastItsEnd) {
  Helvo1PoissonGen gen(*wrapper);
  // What a remote set of the rate vector does: replaces it as a whole.
  const_cast<std::vector<double>&>(gen.getPoissonRatesHz()) = {2.0, 2.0, 2.0, 2.0};
  EXPECT_EQ(gen.getPoissonRateHz(3), 2.0);
  EXPECT_EQ(gen.getPoissonRateHz(4), 0.0);
  // Writing past the four stored rates grows the vector to the full 1024 entries, not just to 901.
  gen.writePoissonRateHz(900, 1.5);
  EXPECT_EQ(gen.getPoissonRatesHz().size(), 1024U);
  EXPECT_EQ(gen.getPoissonRateHz(900), 1.5);
}

TEST_F(GeneratorsTest, AFailedWriteLeavesTheStoredValue) {
  Helvo1FpgaSpikeGen gen(*wrapper);
  // The argument counts writes from here, so 1 fails the next one. The failure happens once and is
  // armed again below.
  board->failConfigWrite(1);
  EXPECT_THROW(gen.setIsi(5), std::runtime_error);
  EXPECT_EQ(gen.getIsi(), 0);
  board->failConfigWrite(1);
  EXPECT_THROW(gen.start(), std::runtime_error);
  // If the flag were set before the write, a retry would print "already on" and never reach the
  // board.
  EXPECT_FALSE(gen.isRunning());
}

TEST_F(GeneratorsTest, PoissonGenChecksAddressesAndKeepsRatesAsAsked) {
  Helvo1PoissonGen gen(*wrapper);
  EXPECT_EQ(gen.getPoissonRateHz(1023), 0.0);
  EXPECT_FALSE(gen.isRunning());
  gen.writePoissonRateHz(1023, 0.1);
  // The rate is kept as the double that was asked for; only the value sent to the board is
  // narrowed to float.
  EXPECT_EQ(gen.getPoissonRateHz(1023), 0.1);
  EXPECT_EQ(board->poissonWrites(), (std::vector<std::pair<std::uint16_t, float>>{{1023, 0.1F}}));
  for (auto call : {+[](Helvo1PoissonGen& g) { g.writePoissonRateHz(1024, 1.0); },
                    +[](Helvo1PoissonGen& g) { g.getPoissonRateHz(1024); }}) {
    try {
      call(gen);
      FAIL();
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "neuronId cannot be larger than1023");
    }
  }
  // One entry too few and one too many: the length must match exactly.
  for (std::size_t n : {1023U, 1025U}) {
    std::vector<double> rates(n, 1.0);
    try {
      gen.writePoissonRatesHz(rates);
      FAIL();
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "Rate vector should be 1024");
    }
  }
  EXPECT_EQ(board->poissonWrites().size(), 1U);
  std::vector<double> rates(1024, 2.5);
  gen.writePoissonRatesHz(rates);
  // The vector form sends one write per neuron, 1024 on top of the single one before. The four
  // refused calls added none.
  EXPECT_EQ(board->poissonWrites().size(), 1025U);
  EXPECT_EQ(gen.getPoissonRatesHz(), rates);
}

TEST_F(GeneratorsTest, PoissonGenStartsStopsAndSelectsItsChip) {
  Helvo1PoissonGen gen(*wrapper);
  ::testing::internal::CaptureStdout();
  gen.stop();
  gen.start();
  gen.start();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "PoissonGen already off!\nPoissonGen already on!\n");
  gen.setChipId(2);
  gen.stop();
  EXPECT_FALSE(gen.isRunning());
  // The redundant stop and start left no write, and the chip can be selected while the generator
  // runs.
  EXPECT_EQ(board->configWrites(), (Writes{{18, 0, 1}, {18, 3, 2}, {18, 0, 0}}));
  EXPECT_EQ(gen.getModuleType(), FpgaModuleType::PoissonGen);
}

// A board interface of another kind of board.
class OtherBoard : public Helvo1Wrapper {
 public:
  using Helvo1Wrapper::Helvo1Wrapper;
  // The generators' constructors ask the wrapper for its type, so overriding this alone makes a
  // working wrapper unacceptable to them.
  DeviceType getDeviceType() const override { return static_cast<DeviceType>(1); }
};

TEST_F(GeneratorsTest, GeneratorsRefuseAnotherKindOfBoard) {
  // The fixture's wrapper already has the first board open, so this one gets a board of its own.
  backend->plugHelvo1("H1SIM002", 2, 8);
  OtherBoard other(1, 0, 0, "");
  try {
    Helvo1FpgaSpikeGen gen(other);
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Helvo1FpgaSpikeGen expects DeviceType::Helvo");
  }
  try {
    Helvo1PoissonGen gen(other);
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Helvo1PoissonGen expects DeviceType::Helvo");
  }
}

}  // namespace
}  // namespace helvo1
