// The difference writer against a board that records what it is handed.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "helvo2/Helvo2Model.h"

namespace helvo2 {
namespace {

// Checks word by word what a model hands its board as configurations are applied one after
// another. The recording board stores raw writes and reset requests and counts reads, while the
// model remembers what it last applied and sends the difference. Most tests therefore apply the
// untouched configuration first: a chip starts with a full write, and the next apply is the one
// that shows a difference. A refused configuration or reset must leave both the board's lists and
// the model's record as they were. Reads are passed on if the chip, core and neuron exist on the
// board, and are otherwise answered with zeros.
class RecordingBoard : public Helvo2Interface {
 public:
  explicit RecordingBoard(std::uint32_t chips) : chips(chips) {}

  std::uint32_t getNumberOfChips() const override { return chips; }
  bool configureOpalKelly(const std::string&) override { return true; }
  bool resetFpga() override { return true; }
  // The tests hold their model themselves, so a call that lands here throws and fails the test.
  Helvo2Model& getModel() override { throw std::logic_error("not used"); }
  void setFpgaHelvo2ModuleConfig(Helvo2ModuleConfigGroup, Helvo2ModuleConfigName, std::uint16_t) override {}
  // Adds an entry even when there are no words. The tests depend on that: an apply without
  // differences shows up as an empty write, while a refused one adds nothing at all.
  void inputInterfaceWriteRaw(std::uint32_t chip, std::vector<std::uint64_t> words) override {
    writes.emplace_back(chip, std::move(words));
  }
  void inputInterfaceWriteEvents(std::uint32_t, std::vector<std::uint32_t>) override {}
  void enableOutput(BusId, bool) override {}
  bool getOutputEnableStatus(BusId) const override { return false; }
  std::vector<std::uint32_t> outputRead() override { return {7, 8}; }
  // Notes the request before answering, so a refused reset is in the list too. An empty list
  // therefore proves that the board was not asked.
  bool sendReset(ResetType type, std::bitset<4> mask) override {
    resets.emplace_back(type, mask.to_ulong());
    return acceptResets;
  }
  // Halves the period so that the answer differs from the argument: 3.0 gives 1.5, and a model
  // that returned its own argument would be caught.
  double setSadcSamplePeriod_ms(double period) override { return period / 2; }
  double getSadcSamplePeriod_ms() const override { return 3.5; }
  std::array<std::uint32_t, NumSadcChannels> getSadcValues(std::uint32_t) const override {
    ++boardReads;
    std::array<std::uint32_t, NumSadcChannels> values{};
    values.fill(4);
    return values;
  }
  // Depends on the channel, so channel 5 gives 105, and even channel 0 gives 100 and not the zero
  // of a missing chip.
  std::uint32_t getSadcValue(std::uint32_t, std::uint32_t channel) const override {
    ++boardReads;
    return channel + 100;
  }
  std::array<std::uint32_t, NeuronsPerCore> getFiringRates(std::uint32_t, std::uint32_t) const override {
    ++boardReads;
    std::array<std::uint32_t, NeuronsPerCore> rates{};
    rates.fill(6);
    return rates;
  }
  // Echoes the neuron to show that the index arrives unchanged. Neuron 0 gives 0, the same as the
  // model's own answer for something missing, so boardReads is needed to tell the two apart.
  std::uint32_t getFiringRate(std::uint32_t, std::uint32_t, std::uint32_t neuron) const override {
    ++boardReads;
    return neuron;
  }
  std::vector<std::uint64_t> getErrorEvents() override { return {0x1234567890}; }
  void clearErrorQueue() override { ++clears; }

  std::uint32_t chips;
  // Cleared by a test to play a board that turns resets down.
  bool acceptResets = true;
  // Chip and words of each raw write, in call order. With three chips the first apply fills
  // indexes 0 to 2 and the second 3 to 5.
  std::vector<std::pair<std::uint32_t, std::vector<std::uint64_t>>> writes;
  // The mask is kept as a number in which bit n stands for chip n, so 0b110 is stored as 6.
  std::vector<std::pair<ResetType, unsigned long>> resets;
  // Mutable because the counted reads are const. Only the reads of SADC values and firing rates
  // count here, not outputRead or the sample period.
  mutable int boardReads = 0;
  int clears = 0;
};

using Words = std::vector<std::uint64_t>;

// Length of a full write, in the order the blocks are sent: 4 cores x 256 neurons x 64 synapses =
// 65536, 4 x 256 x 4 destinations = 4096, 4096 pixel destinations, 64 filter rows, the parameters,
// 8 registers and the latches. Because the latches come last, tests count back from the end to
// find them and the registers.
constexpr std::size_t FullChipWords(std::size_t parameterWords, std::size_t latchWords) {
  return 65536 + 4096 + 4096 + 64 + parameterWords + 8 + latchWords;
}

// 93 rows placed 378 times.
constexpr std::size_t ParameterWords = 378;
// Per core the 15 reset words, each twice.
constexpr std::size_t DefaultLatchWords = 4 * 15 * 2;

// The members are built in the order they are declared, and each needs the one before it: the
// model takes the board's address, and config is copied from the model. GoogleTest builds a new
// fixture for each test, so nothing applied in one test reaches the next.
class ModelTest : public testing::Test {
 protected:
  // Replaces lastReport on each call, so text from an earlier apply cannot satisfy a later check.
  bool apply(const Helvo2Configuration& config) {
    std::ostringstream report;
    const bool applied = model.setConfig(config, report);
    lastReport = report.str();
    return applied;
  }

  // Needs at least one recorded write, since back() on an empty vector is undefined. It returns a
  // copy, which a test can keep while later applies extend the list.
  Words lastWords() const { return board.writes.back().second; }

  RecordingBoard board{1};
  Helvo2Model model{&board};
  // Working copy for the tests to edit. The model compares against its own record, which changes
  // only when an apply succeeds.
  Helvo2Configuration config = model.getConfig();
  std::string lastReport;
};

// The configuration equals the model's own starting one and must still be sent in full, because
// before the first write nothing is known about what the chip holds.
TEST_F(ModelTest, TheFirstConfigurationIsWrittenInFullAndTheSameOneAgainWritesNothing) {
  ASSERT_TRUE(apply(config));
  ASSERT_EQ(board.writes.size(), 1u);
  const Words full = lastWords();
  ASSERT_EQ(full.size(), FullChipWords(ParameterWords, DefaultLatchWords));
  // The first word programs core 0, neuron 0, synapse 0; the last ones reset
  // latch 14 of core 3 twice.
  EXPECT_EQ(full.front(), 0xC000000000u);
  // The core starts at bit 13 and the latch takes the low four bits: 3 << 13 is 0x6000, and latch
  // 14 adds 0xE. Bit 12 is clear, which marks a reset.
  EXPECT_EQ(full[full.size() - 1], 0x600Eu);
  EXPECT_EQ(full[full.size() - 2], 0x600Eu);
  // The latch block of core 0 starts with reset-latches 0, twice.
  const std::size_t latchStart = full.size() - DefaultLatchWords;
  EXPECT_EQ(full[latchStart], 0x0u);
  EXPECT_EQ(full[latchStart + 1], 0x0u);
  EXPECT_EQ(full[latchStart + 2], 0x1u);
  // The filter block is 64 empty rows.
  const std::size_t filterStart = 65536 + 4096 + 4096;
  // An empty row has bits 6 to 23 all set above the row number in the low six bits, so row 63
  // turns 0xFFFFC0 into 0xFFFFFF.
  EXPECT_EQ(full[filterStart], 0x8000FFFFC0u);
  EXPECT_EQ(full[filterStart + 63], 0x8000FFFFFFu);
  // Registers 0 to 7 with content 0.
  const std::size_t registerStart = full.size() - DefaultLatchWords - 8;
  // The content starts at bit 4, above the register number, so zero content leaves just the
  // number.
  for (std::size_t r = 0; r < 8; ++r) EXPECT_EQ(full[registerStart + r], 0x1000000000u | r);
  ASSERT_TRUE(apply(config));
  ASSERT_EQ(board.writes.size(), 2u);
  EXPECT_TRUE(lastWords().empty());
  EXPECT_TRUE(model.getConfig() == config);
}

TEST_F(ModelTest, ChangingOneSynapseWritesExactlyItsWord) {
  ASSERT_TRUE(apply(config));
  config.chips[0].cores[2].neurons[53].synapses[7].tag = 291;
  config.chips[0].cores[2].neurons[53].synapses[7].dendrite = Dendrite::ampa;
  ASSERT_TRUE(apply(config));
  // Tag 291 is 0x123 and starts at bit 16. Core 2 gives 2 << 14 = 0x8000, synapse 7 gives 7 << 4 =
  // 0x70, and neuron 53 = 0x35 is split into 3 << 10 and a 5 in the low four bits. Together that
  // is 0x01238C75. The ampa dendrite sets bit 37, which turns the leading 0xC0 into 0xE0.
  EXPECT_EQ(lastWords(), Words{0xE001238C75u});
}

TEST_F(ModelTest, EachKindOfChangeWritesItsOwnWords) {
  ASSERT_TRUE(apply(config));
  auto& chip = config.chips[0];
  chip.cores[1].neurons[200].destinations[3].tag = 1;
  chip.dvsIf.pixelDestinations[4095].core[0] = true;
  // at() throws for an unknown name, so a misspelt parameter ends the test at once.
  chip.cores[2].parameters.at("SOIF_GAIN_N").coarseValue = 5;
  chip.cores[2].parameters.at("SOIF_GAIN_N").fineValue = 255;
  chip.bioamps.gain = 1;
  ASSERT_TRUE(apply(config));
  // The words follow the block order of a full write. Destination: (256 + 200) * 4 + 3 = 0x723,
  // with tag 1 at bit 24. Pixel: 4095 = 0xFFF, with core 0 at bit 12. Parameter: address 0x83000
  // plus 5 << 9, 255 << 1 and bit 0, which makes 0xBFF. Register: number 3 with gain 1 at bit 5,
  // which makes 0x23.
  EXPECT_EQ(lastWords(), (Words{0xA001000723u, 0x9000001FFFu, 0x4000083BFFu, 0x1000000023u}));
}

TEST_F(ModelTest, AChangedFilterIsRewrittenWhole) {
  ASSERT_TRUE(apply(config));
  config.chips[0].dvsIf.filter = {{5, 1}, {300, 0}};
  ASSERT_TRUE(apply(config));
  Words filter = lastWords();
  ASSERT_EQ(filter.size(), 64u);
  // Rows do not keep the order of the initializer: {300, 0} takes row 0 and {5, 1} row 1. Within a
  // row the first number starts at bit 6 and the second at bit 15.
  EXPECT_EQ(filter[0], 0x8000000000u | 300u << 6);
  EXPECT_EQ(filter[1], 0x8000000000u | 1u << 15 | 5u << 6 | 1);
  // Rows past the last entry are sent as empty ones, so nothing of an earlier, longer filter can
  // stay behind.
  EXPECT_EQ(filter[2], 0x8000FFFFC2u);
  // Changing 300 to 301 alters a single row, yet all 64 are sent again.
  config.chips[0].dvsIf.filter = {{5, 1}, {301, 0}};
  ASSERT_TRUE(apply(config));
  EXPECT_EQ(lastWords().size(), 64u);
}

// A reset word names a core and a latch but no neuron, so it clears that latch across the core.
// Taking one neuron out means a reset followed by sets for the neurons that keep the latch; sets
// sent before the reset would be lost.
TEST_F(ModelTest, ClearingOneLatchResetsTheCoreAndSetsItAgainWhereItStays) {
  config.chips[0].cores[1].neurons[3].latchDeMux = true;
  config.chips[0].cores[1].neurons[9].latchDeMux = true;
  ASSERT_TRUE(apply(config));
  config.chips[0].cores[1].neurons[3].latchDeMux = false;
  ASSERT_TRUE(apply(config));
  // Reset latch 12 of core 1, then set it for neuron 9; each twice.
  EXPECT_EQ(lastWords(), (Words{0x200Cu, 0x200Cu, 0x309Cu, 0x309Cu}));
  config.chips[0].cores[1].neurons[100].latchDeMux = true;
  ASSERT_TRUE(apply(config));
  // Nothing is cleared, so no reset is needed and neuron 9 is left alone: 100 << 4 = 0x640 leads
  // to 0x364C.
  EXPECT_EQ(lastWords(), (Words{0x364Cu, 0x364Cu}));
}

// Neuron 0 is the edge case because its number adds no bits: its set word 0x1001 differs from the
// reset word 0x1 in bit 12 alone.
TEST_F(ModelTest, LatchesOfNeuronZeroAreSetAndCleared) {
  config.chips[0].cores[0].neurons[0].latchSoDc = true;
  config.chips[0].cores[0].neurons[5].latchSoDc = true;
  ASSERT_TRUE(apply(config));
  const Words full = lastWords();
  // After core 0's fifteen resets (each twice): latch 1 of neurons 0 and 5.
  const std::size_t core0 = full.size() - DefaultLatchWords - 4;
  // Fifteen resets sent twice fill offsets 0 to 29, so the sets start at 30. The two added
  // latches, also sent twice, are the four extra words subtracted above.
  EXPECT_EQ(Words(full.begin() + static_cast<std::ptrdiff_t>(core0 + 30),
                  full.begin() + static_cast<std::ptrdiff_t>(core0 + 34)),
            (Words{0x1001u, 0x1001u, 0x1051u, 0x1051u}));
  config.chips[0].cores[0].neurons[0].latchSoDc = false;
  ASSERT_TRUE(apply(config));
  EXPECT_EQ(lastWords(), (Words{0x1u, 0x1u, 0x1051u, 0x1051u}));
  config.chips[0].cores[0].neurons[0].latchSoDc = true;
  ASSERT_TRUE(apply(config));
  EXPECT_EQ(lastWords(), (Words{0x1001u, 0x1001u}));
  config.chips[0].cores[0].neurons[5].latchSoDc = false;
  ASSERT_TRUE(apply(config));
  // This time neuron 0 is the one that stays, and its set has to be repeated after the reset like
  // any other.
  EXPECT_EQ(lastWords(), (Words{0x1u, 0x1u, 0x1001u, 0x1001u}));
}

// The monitored neuron is held in latch 0 and the on/off switch in register 7. Moving the monitor
// touches the latch alone, while switching it touches both, with the register word first.
TEST_F(ModelTest, MonitorMovesAreResetsAndSets) {
  config.chips[0].cores[0].neuronMonitoringOn = true;
  config.chips[0].cores[0].monitoredNeuron = 3;
  ASSERT_TRUE(apply(config));
  const Words full = lastWords();
  // The set for neuron 3, sent twice, adds two words. The register changes its content but not the
  // number of words.
  EXPECT_EQ(full.size(), FullChipWords(ParameterWords, DefaultLatchWords + 2));
  config.chips[0].cores[0].monitoredNeuron = 7;
  ASSERT_TRUE(apply(config));
  // Without the reset, neuron 3 would stay selected next to neuron 7.
  EXPECT_EQ(lastWords(), (Words{0x0u, 0x0u, 0x1070u, 0x1070u}));
  config.chips[0].cores[0].neuronMonitoringOn = false;
  ASSERT_TRUE(apply(config));
  // Register 7 loses bit 4, then the monitor is reset.
  EXPECT_EQ(lastWords(), (Words{0x1000000007u, 0x0u, 0x0u}));
  config.chips[0].cores[0].neuronMonitoringOn = true;
  ASSERT_TRUE(apply(config));
  // Bit 4 of the content is bit 8 of the word, hence 0x107 in place of 0x007. The configuration
  // kept neuron 7 while the monitor was off.
  EXPECT_EQ(lastWords(), (Words{0x1000000107u, 0x1070u, 0x1070u}));
}

// After a reset that wipes the chip the model must forget what it applied, or the next apply would
// find no difference and leave the chip unconfigured. After a logic reset the record has to stay
// in force.
TEST_F(ModelTest, ResetsThatWipeTheChipBringBackAFullWrite) {
  ASSERT_TRUE(apply(config));
  EXPECT_TRUE(model.reset(ResetType::LogicReset, 1));
  ASSERT_TRUE(apply(config));
  EXPECT_TRUE(lastWords().empty());
  EXPECT_TRUE(model.reset(ResetType::ConfigReset, 1));
  // This apply must come between the two resets. Without it, the full write after the power cycle
  // could still be the effect of the configuration reset.
  ASSERT_TRUE(apply(config));
  EXPECT_EQ(lastWords().size(), FullChipWords(ParameterWords, DefaultLatchWords));
  EXPECT_TRUE(model.reset(ResetType::PowerCycle, 1));
  ASSERT_TRUE(apply(config));
  EXPECT_EQ(lastWords().size(), FullChipWords(ParameterWords, DefaultLatchWords));
  EXPECT_EQ(board.resets,
            (std::vector<std::pair<ResetType, unsigned long>>{
                {ResetType::LogicReset, 1}, {ResetType::ConfigReset, 1}, {ResetType::PowerCycle, 1}}));
}

TEST_F(ModelTest, ResetsOfChipsTheBoardLacksOrThatTheBoardRefusesChangeNothing) {
  ASSERT_TRUE(apply(config));
  // Mask 2 is chip 1, which a one-chip board lacks, so the model refuses before asking the board.
  EXPECT_FALSE(model.reset(ResetType::ConfigReset, 2));
  EXPECT_TRUE(board.resets.empty());
  board.acceptResets = false;
  // A reset that the board turned down has wiped nothing, so the applied record must survive. The
  // empty write below shows that it does.
  EXPECT_FALSE(model.reset(ResetType::ConfigReset, 1));
  ASSERT_TRUE(apply(config));
  EXPECT_TRUE(lastWords().empty());
}

// One bad field holds back the whole configuration, from the board as well as from the model's
// record.
TEST_F(ModelTest, AnInvalidConfigurationWritesNothing) {
  config.chips[0].bioamps.gain = 4;
  EXPECT_FALSE(apply(config));
  EXPECT_EQ(lastReport, "Chip 0Bioamps: gain must be in [0,3]. Actual: 4\n");
  EXPECT_TRUE(board.writes.empty());
  // A newly built model serves as the reference for the starting configuration, because config
  // itself has been edited.
  EXPECT_TRUE(model.getConfig() == Helvo2Model(&board).getConfig());
}

// No cookie table ever holds this one: cookies are drawn below 2^63.
constexpr std::uint64_t CookieOfAnotherProcess = 0xFFFFFFFFFFFFFFFFu;

// A record of another process fails with the report's own lines, and
// nothing else: the page explains where such cookies come from.
TEST_F(ModelTest, ARecordOfAnotherProcessGivesTheReportLinesAlone) {
  // Everything else in the core is unchanged, so the cookie alone makes it invalid.
  config.chips[0].cores[0]._cookie = CookieOfAnotherProcess;
  EXPECT_FALSE(apply(config));
  EXPECT_EQ(lastReport, "Chip 0 core id 0 is invalid.\n");
  EXPECT_TRUE(board.writes.empty());

  // R2R_BUFFER_CCB's address is 0x7E000, printed in decimal.
  config = model.getConfig();
  // The fresh copy taken above drops the bad core cookie, so this report holds the parameter's
  // line alone.
  config.chips[0].globalParameters.at("R2R_BUFFER_CCB")._cookie = CookieOfAnotherProcess;
  EXPECT_FALSE(apply(config));
  EXPECT_EQ(lastReport, "Chip 0 global parameters: Parameter R2R_BUFFER_CCB: address 516096 is invalid.\n");
}

// Cookies of this process that no longer match (an edited id or address) and
// the zero cookie of a parameter made by hand give the same lines.
TEST_F(ModelTest, CookiesOfThisProcessAtTheWrongPlaceGiveTheReportLinesAlone) {
  // This cookie is in use, but for core 0: it has to match the core that carries it.
  config.chips[0].cores[1]._cookie = config.chips[0].cores[0]._cookie;
  EXPECT_FALSE(apply(config));
  EXPECT_EQ(lastReport, "Chip 0 core id 1 is invalid.\n");

  config = model.getConfig();
  config.chips[0].globalParameters.at("R2R_BUFFER_CCB")._cookie = 0;
  EXPECT_FALSE(apply(config));
  EXPECT_EQ(lastReport, "Chip 0 global parameters: Parameter R2R_BUFFER_CCB: address 516096 is invalid.\n");
}

// The CAM word takes the dendrite's number as it stands and AER register 0
// the DVS mode's: a number without a name is refused with a line naming its
// record, alongside the validation's lines, and nothing is written.
struct UnnamedWordValueCase {
  // Becomes part of the test's name, so it holds only letters and digits.
  const char* name;
  // A plain function pointer is enough, since the lambdas in the table capture nothing.
  void (*set)(Helvo2Configuration&);
  const char* report;
};

class UnnamedWordValueTest : public ModelTest, public testing::WithParamInterface<UnnamedWordValueCase> {};

// Nothing is applied beforehand, so the list of writes must be empty and the model must still hold
// its starting configuration.
TEST_P(UnnamedWordValueTest, IsRefusedWithALineNamingItsRecord) {
  GetParam().set(config);
  EXPECT_FALSE(apply(config));
  EXPECT_EQ(lastReport, GetParam().report);
  EXPECT_TRUE(board.writes.empty());
  EXPECT_TRUE(model.getConfig() == Helvo2Model(&board).getConfig());
}

INSTANTIATE_TEST_SUITE_P(
    Values, UnnamedWordValueTest,
    testing::Values(
        UnnamedWordValueCase{"dendrite3",
                             [](Helvo2Configuration& c) {
                               // 3 sets bits 0 and 1, below the dendrite's bits 7 to 10.
                               c.chips[0].cores[2].neurons[17].synapses[5].dendrite =
                                   static_cast<Dendrite>(3);
                             },
                             "Chip 0 core 2, neuron 17, synapse 5: dendrite must be in {0, 128, 256, 384, "
                             "512, 640, 768, 896, 1024, 1152, 1280, 1408, 1536, "
                             "1664, 1792, 1920}. Actual: 3\n"},
        UnnamedWordValueCase{"dendrite2048AndATag",
                             [](Helvo2Configuration& c) {
                               auto& neuron = c.chips[0].cores[0].neurons[255];
                               // 2048 is bit 11, just above the dendrite's bits. The tag is set
                               // second but belongs to an earlier synapse, so its line comes
                               // first.
                               neuron.synapses[63].dendrite = static_cast<Dendrite>(2048);
                               neuron.synapses[0].tag = 3000;
                             },
                             "Chip 0 core 0, neuron 255, synapse 0: Tag must be in [0,2047]. Actual: 3000\n"
                             "Chip 0 core 0, neuron 255, synapse 63: dendrite must be in {0, 128, 256, 384, "
                             "512, 640, 768, 896, 1024, 1152, 1280, 1408, 1536, "
                             "1664, 1792, 1920}. Actual: 2048\n"},
        UnnamedWordValueCase{"twoDendritesOfOneNeuron",
                             [](Helvo2Configuration& c) {
                               auto& synapses = c.chips[0].cores[3].neurons[0].synapses;
                               // 129 is the accepted 128 plus bit 0, so a single stray bit is
                               // enough for a refusal.
                               synapses[0].dendrite = static_cast<Dendrite>(129);
                               synapses[2].dendrite = static_cast<Dendrite>(65535);
                             },
                             "Chip 0 core 3, neuron 0, synapse 0: dendrite must be in {0, 128, 256, 384, "
                             "512, 640, 768, 896, 1024, 1152, 1280, 1408, 1536, "
                             "1664, 1792, 1920}. Actual: 129\n"
                             "Chip 0 core 3, neuron 0, synapse 2: dendrite must be in {0, 128, 256, 384, "
                             "512, 640, 768, 896, 1024, 1152, 1280, 1408, 1536, "
                             "1664, 1792, 1920}. Actual: 65535\n"},
        UnnamedWordValueCase{
            "dvsMode", [](Helvo2Configuration& c) { c.chips[0].dvsIf.dvsMode = static_cast<DvsMode>(1); },
            "Chip 0 DVS Interface: dvsMode must be in {0, 2, 4, 6}. Actual: 1\n"},
        UnnamedWordValueCase{
            "negativeDvsMode",
            [](Helvo2Configuration& c) { c.chips[0].dvsIf.dvsMode = static_cast<DvsMode>(-2); },
            "Chip 0 DVS Interface: dvsMode must be in {0, 2, 4, 6}. Actual: -2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The dendrite is OR-ed into bits 7-10 of the synapse's CAM configuration as
// it stands: a number without a name made of those bits only is written
// there, each of its bits where the named dendrite of that bit would be (the
// configuration's bit 10 is bit 37 of the CAM word).
TEST_F(ModelTest, ADendriteWithoutANameThatSetsOnlyItsOwnBitsIsWritten) {
  ASSERT_TRUE(apply(config));
  auto& synapse = config.chips[0].cores[2].neurons[53].synapses[7];
  synapse.tag = 291;
  // 384 is 128 + 256: bits 7 and 8 of the configuration become bits 34 and 35 of the word, and
  // 0xC0 turns into 0xCC.
  synapse.dendrite = static_cast<Dendrite>(384);
  ASSERT_TRUE(apply(config)) << lastReport;
  EXPECT_EQ(lastReport, "");
  EXPECT_EQ(lastWords(), Words{0xCC01238C75u});
  // 1920 sets all four dendrite bits, 34 to 37 in the word, which gives 0xFC. It is the largest
  // number accepted.
  synapse.dendrite = static_cast<Dendrite>(1920);
  ASSERT_TRUE(apply(config)) << lastReport;
  EXPECT_EQ(lastWords(), Words{0xFC01238C75u});
  EXPECT_EQ(model.getConfig().chips[0].cores[2].neurons[53].synapses[7].dendrite,
            static_cast<Dendrite>(1920));
}

// The DVS mode is OR-ed into bits 1-2 of AER register 0 as it stands: every
// number that sets only those bits is written there, 6 among them, which
// names no mode; every other one would set bit 0 (dropEvents) or bits of
// the fields above and is refused.
class DvsModeNumberTest : public ModelTest, public testing::WithParamInterface<std::int32_t> {};

TEST_P(DvsModeNumberTest, IsWrittenIntoBitsOneAndTwoWhenItSetsNoOtherBit) {
  ASSERT_TRUE(apply(config));
  const std::int32_t number = GetParam();
  config.chips[0].dvsIf.dvsMode = static_cast<DvsMode>(number);
  // ~6 keeps all bits but 1 and 2. 6 leaves nothing, while 7 leaves bit 0, 8 leaves bit 3 and -2
  // leaves the bits from 3 up.
  if ((number & ~6) == 0) {
    ASSERT_TRUE(apply(config)) << lastReport;
    EXPECT_EQ(lastReport, "");
    // The number is the whole content of register 0: 6 << 4 gives 0x1000000060.
    EXPECT_EQ(lastWords(), Words{0x1000000000u | static_cast<std::uint64_t>(number) << 4});
    EXPECT_EQ(model.getConfig().chips[0].dvsIf.dvsMode, static_cast<DvsMode>(number));
    return;
  }
  // auto makes this a copy, so the check at the end does not compare the model with itself.
  const auto before = model.getConfig();
  EXPECT_FALSE(apply(config));
  EXPECT_EQ(lastReport, "Chip 0 DVS Interface: dvsMode must be in {0, 2, 4, 6}. Actual: " +
                            std::to_string(number) + "\n");
  EXPECT_EQ(board.writes.size(), 1u);
  EXPECT_TRUE(model.getConfig() == before);
}

// 0 is not in the list because it is already the default: applying it would write no words, and
// the check of the word would fail.
INSTANTIATE_TEST_SUITE_P(Numbers, DvsModeNumberTest, testing::Values(2, 4, 6, 1, 3, 5, 7, 8, 14, -1, -2),
                         [](const auto& info) {
                           // A test name cannot hold a minus sign. Spelling it out also keeps -1
                           // apart from 1.
                           return (info.param < 0 ? "Minus" : "") + std::to_string(std::abs(info.param));
                         });

// The board's chip count decides what is written. A configuration with fewer chips is refused, and
// one with more is accepted and kept whole.
TEST(ModelChipsTest, EveryChipOfTheBoardIsWrittenAndAShortConfigurationIsRefused) {
  RecordingBoard board(3);
  Helvo2Model model(&board);
  EXPECT_EQ(model.getConfig().chips.size(), 3u);
  // Holds a single chip when made this way, two fewer than the board drives.
  Helvo2Configuration config;
  std::ostringstream report;
  EXPECT_FALSE(model.setConfig(config, report));
  EXPECT_EQ(report.str(), "The configuration holds 1 chips but the board drives 3.\n");
  EXPECT_TRUE(board.writes.empty());
  config.setNumberOfChips(4);
  config.chips[1].paramGen0Powerdown = true;
  ASSERT_TRUE(model.setConfig(config, report));
  ASSERT_EQ(board.writes.size(), 3u);
  for (std::uint32_t chip = 0; chip < 3; ++chip) EXPECT_EQ(board.writes[chip].first, chip);
  config.chips[1].paramGen0Powerdown = false;
  ASSERT_TRUE(model.setConfig(config, report));
  ASSERT_EQ(board.writes.size(), 6u);
  // Indexes 3 to 5 belong to the second apply. Each chip gets a write, and only chip 1 has a word
  // in it.
  EXPECT_TRUE(board.writes[3].second.empty());
  EXPECT_EQ(board.writes[4].second, Words{0x1000000007u});
  EXPECT_TRUE(board.writes[5].second.empty());
  EXPECT_EQ(model.getConfig().chips.size(), 4u);
  // Bits 1 and 2 select chips 1 and 2. Chip 0 keeps its record, so in the next apply it gets an
  // empty write while chip 1 gets a full one.
  ASSERT_TRUE(model.reset(ResetType::ConfigReset, 0b110));
  EXPECT_EQ(board.resets.back().second, 6u);
  ASSERT_TRUE(model.setConfig(config, report));
  ASSERT_EQ(board.writes.size(), 9u);
  EXPECT_TRUE(board.writes[6].second.empty());
  EXPECT_EQ(board.writes[7].second.size(), FullChipWords(ParameterWords, DefaultLatchWords));
  // Bit 3 is a chip that the configuration has and the board lacks, and the board's count is what
  // matters.
  EXPECT_FALSE(model.reset(ResetType::LogicReset, 8));
}

// Parameters are compared by name. A name missing from the applied map has nothing to be compared
// with, so it is written although the chip already holds the same value at that address.
TEST_F(ModelTest, AParameterTheAppliedMapLacksIsWritten) {
  ASSERT_TRUE(apply(config));
  auto& map = config.chips[0].globalParameters;
  // The copy brings a valid address and cookie along, so validation accepts it under a name from
  // none of the tables.
  map.emplace("EXTRA", map.at("R2R_BUFFER_CCB"));
  ASSERT_TRUE(apply(config));
  // The key is not part of the word. 126 << 12 gives 0x7E000, and with coarse and fine value 0
  // only bit 0 is set below it.
  EXPECT_EQ(lastWords(), Words{0x400007E001u});
}

TEST_F(ModelTest, ReadBacksForwardToTheBoard) {
  EXPECT_EQ(model.getOutputEvents(), (std::vector<std::uint32_t>{7, 8}));
  EXPECT_EQ(model.setSadcSamplePeriod_ms(3.0), 1.5);
  EXPECT_EQ(model.getSadcSamplePeriod_ms(), 3.5);
  EXPECT_EQ(model.getErrorEvents(), (std::vector<std::uint64_t>{0x1234567890}));
  model.clearErrorQueue();
  EXPECT_EQ(board.clears, 1);
  EXPECT_EQ(model.getSadcValues(0)[63], 4u);
  EXPECT_EQ(model.getSadcValue(0, 5), 105u);
  EXPECT_EQ(model.getFiringRates(0, 3)[255], 6u);
  EXPECT_EQ(model.getFiringRate(0, 3, 255), 255u);
  EXPECT_EQ(board.boardReads, 4);
}

struct OutsideTheBoard {
  const char* read;
  // The read's answer as a list: 64 or 256 values, or one.
  std::function<std::vector<std::uint32_t>(const Helvo2Model&)> call;
  // Length the list of zeros must have, so an answer that is merely empty fails.
  std::size_t values;
};

// The braces choose the initializer-list constructor, so value becomes the one element. In
// parentheses it would be a length.
std::vector<std::uint32_t> listOf(std::uint32_t value) { return {value}; }
// Turns a fixed-size array into a vector, so one test body can compare 64 values, 256 values or a
// single one.
template <std::size_t N>
std::vector<std::uint32_t> listOf(const std::array<std::uint32_t, N>& values) {
  return {values.begin(), values.end()};
}

class ModelOutsideTheBoardTest : public ModelTest, public testing::WithParamInterface<OutsideTheBoard> {};

// A chip, core or neuron past what the one-chip board has reads zeros, and
// the board, whose values are all non-zero, is not asked.
TEST_P(ModelOutsideTheBoardTest, ReadsOutsideTheBoardAnswerZerosWithoutAskingTheBoard) {
  EXPECT_EQ(GetParam().call(model), std::vector<std::uint32_t>(GetParam().values, 0));
  EXPECT_EQ(board.boardReads, 0);
}

// Limits are tried one past their last value, as with chip 1, core 4 and neuron 256, and also far
// out, up to the largest 32-bit chip number.
INSTANTIATE_TEST_SUITE_P(
    Reads, ModelOutsideTheBoardTest,
    testing::Values(
        OutsideTheBoard{"getSadcValues chip 1",
                        [](const Helvo2Model& m) { return listOf(m.getSadcValues(1)); }, 64},
        OutsideTheBoard{"getSadcValues chip 4294967295",
                        [](const Helvo2Model& m) { return listOf(m.getSadcValues(0xFFFFFFFF)); }, 64},
        OutsideTheBoard{"getSadcValue chip 1",
                        [](const Helvo2Model& m) { return listOf(m.getSadcValue(1, 5)); }, 1},
        // The chip is judged first: a channel past 63 of a missing chip is no error.
        OutsideTheBoard{"getSadcValue chip 1 channel 64",
                        [](const Helvo2Model& m) { return listOf(m.getSadcValue(1, 64)); }, 1},
        OutsideTheBoard{"getFiringRates chip 1",
                        [](const Helvo2Model& m) { return listOf(m.getFiringRates(1, 3)); }, 256},
        OutsideTheBoard{"getFiringRates chip 7",
                        [](const Helvo2Model& m) { return listOf(m.getFiringRates(7, 0)); }, 256},
        OutsideTheBoard{"getFiringRates core 4",
                        [](const Helvo2Model& m) { return listOf(m.getFiringRates(0, 4)); }, 256},
        OutsideTheBoard{"getFiringRate chip 1",
                        [](const Helvo2Model& m) { return listOf(m.getFiringRate(1, 0, 0)); }, 1},
        OutsideTheBoard{"getFiringRate core 4",
                        [](const Helvo2Model& m) { return listOf(m.getFiringRate(0, 4, 0)); }, 1},
        OutsideTheBoard{"getFiringRate neuron 256",
                        [](const Helvo2Model& m) { return listOf(m.getFiringRate(0, 0, 256)); }, 1},
        OutsideTheBoard{"getFiringRate neuron 9999",
                        [](const Helvo2Model& m) { return listOf(m.getFiringRate(0, 3, 9999)); }, 1}),
    [](const auto& info) {
      std::string name = info.param.read;
      // The names above contain spaces, which a test name cannot.
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

// The last chip, core and neuron are the board's; one past them is not.
TEST(ModelChipCountTest, TheBoardsChipCountBoundsWhatIsAskedOfIt) {
  RecordingBoard board(3);
  const Helvo2Model model(&board);
  EXPECT_EQ(model.getSadcValue(2, 0), 100u);
  EXPECT_EQ(model.getFiringRate(2, 3, 255), 255u);
  EXPECT_EQ(model.getFiringRates(2, 3)[0], 6u);
  EXPECT_EQ(board.boardReads, 3);
  EXPECT_EQ(listOf(model.getSadcValues(3)), std::vector<std::uint32_t>(64, 0));
  EXPECT_EQ(model.getFiringRate(3, 0, 0), 0u);
  // Still 3, so the two reads of chip 3 did not reach the board.
  EXPECT_EQ(board.boardReads, 3);
}

}  // namespace
}  // namespace helvo2
