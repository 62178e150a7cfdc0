// The board wrapper over the library layer, against a simulated board: the
// chip selection before each chip command, the bias words and the CAM and
// SRAM words of configuration differences, one block per chip.

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "helvo1/Helvo1Wrapper.h"
#include "helvo1/SimBoardFixture.h"
#include "libcaer/DeviceClasses.h"

namespace helvo1 {
namespace {

using simcaer::ConfigWrite;
using Writes = std::vector<ConfigWrite>;

// Drives Helvo1Wrapper calls into a simulated board and compares what the board recorded with
// literal words. The base fixture plugs in the board and installs its backend before each test, so
// a wrapper opened with id 0 finds it, and removes the backend afterwards. Configuration writes
// and block words are recorded separately, which is why the tests of configuration differences
// look at both. The records grow during a test, so a later check also counts what earlier calls
// sent.
class Helvo1WrapperTest : public testing::SimBoardTest {};

TEST_F(Helvo1WrapperTest, ChipCommandsSelectTheirChipFirst) {
  Helvo1Wrapper wrapper(0);
  // The selection {5, 1, chip} is sent again even if the chip has not changed: both clears for
  // chip 2 bring their own {5, 1, 2}.
  wrapper.clearDestination(2);
  wrapper.clearSynapse(2);
  // The high byte becomes the parameter address and the low byte the value, so 0x0305 goes out as
  // {17, 3, 5}. The later 0x02F5 shows that a low byte above 127 is not sign-extended.
  wrapper.setTau2(1, 0x0305);
  wrapper.resetTau1(0, 3);
  wrapper.resetTau2(1, 2);
  wrapper.monitorNeuron(3, 9);
  // This command has no chip selection. It writes 1 and then 0 to the same parameter, in that
  // order.
  wrapper.resetTimestamp();
  // Chip 4 is outside 0 to 3, and the expected list has {10, 0, 0} for this call with no selection
  // before it.
  wrapper.clearSynapse(4);
  wrapper.setTau2(0, 0x02F5);
  // clang-format off
  EXPECT_EQ(board->configWrites(), (Writes{{5, 1, 2}, {11, 2, 0}, {5, 1, 2}, {10, 0, 0}, {5, 1, 1}, {17, 3, 5},
                                           {5, 1, 0}, {19, 3, 0}, {5, 1, 1}, {20, 2, 0}, {5, 1, 3}, {12, 0, 9},
                                           {0, 2, 1}, {0, 2, 0}, {10, 0, 0}, {5, 1, 0}, {17, 2, 0xF5}}));
  // clang-format on
  EXPECT_EQ(wrapper.getDeviceType(), DeviceType::Helvo);
}

TEST_F(Helvo1WrapperTest, BiasWordsSendTheCoarseValueInverted) {
  Helvo1Wrapper wrapper(0);
  // The arguments are chip, address, fine, coarse and the sexN flag. Coarse is sent as 7 minus the
  // value, so 0 becomes 7 here and 7 becomes 0 in the next call.
  wrapper.updateParameter(1, 100, 30, 0, true);
  wrapper.updateParameter(1, 101, 255, 7, false);
  const auto writes = board->configWrites();
  ASSERT_EQ(writes.size(), 4U);
  EXPECT_EQ(writes[0], (ConfigWrite{5, 1, 1}));
  // address 100 in bits 16-23, coarse 7 in 12-14, fine 30 in 4-11, enabled,
  // sexN, typeNormal and biasHigh in bits 3 to 0.
  EXPECT_EQ(writes[1], (ConfigWrite{5, 2, 0x6471EF}));
  // Address 101 is 0x65, the coarse field is 0 and fine 255 fills bits 4-11. Passing false clears
  // only the sexN bit, which makes the low four bits 1011, or B.
  EXPECT_EQ(writes[3], (ConfigWrite{5, 2, 0x650FFB}));
  // The simulated chip stores the coarse value as it stood in the word, so it reads 7 and not the
  // 0 passed in.
  const auto bias = board->chip(1).biases.at(100);
  EXPECT_EQ(bias, (simcaer::BiasEntry{7, 30, true, true, true, true}));
}

// Without a difference even the chip selection must stay away, in all three forms.
TEST_F(Helvo1WrapperTest, AnUnchangedConfigurationSendsNothing) {
  Helvo1Wrapper wrapper(0);
  const Helvo1Configuration config;
  wrapper.applyDiffStateByConfig(config, config);
  wrapper.applyDiffStateByChip(config, config, 1);
  wrapper.applyDiffStateByCore(config, config, 1, 2);
  EXPECT_TRUE(board->configWrites().empty());
  EXPECT_TRUE(board->blockWords().empty());
}

TEST_F(Helvo1WrapperTest, DifferencesGoOutCamFirstOneBlockPerChip) {
  Helvo1Wrapper wrapper(0);
  const Helvo1Configuration stored;
  Helvo1Configuration next = stored;
  auto& neuron = next.chips[2].cores[1].neurons[5];
  neuron.destinations[0].targetChipId = 3;  // not in the word, still a difference
  neuron.synapses[7].listenCoreId = 2;
  // A change in a second chip shows that each chip gets one selection and one block, chip 2 before
  // chip 3. Apart from the CAM mark this word holds only the synapse type 3, because its input,
  // neuron and index are all 0.
  next.chips[3].cores[0].neurons[0].synapses[0].synType = Helvo1SynType::AMPA;
  wrapper.applyDiffStateByConfig(stored, next);
  EXPECT_EQ(board->configWrites(), (Writes{{5, 1, 2}, {5, 1, 3}}));
  // CAM: input (2 << 8 | 0) in bits 18-27, neuron 0x105 in 8-17, index 7 in
  // 2-7, NMDA 2; SRAM: neuron 0x105 in 14-23, index 0, virtual core 1, sx 0,
  // dx 0, sy 0 (chip 2), dy 1, mask 0.
  const std::vector<std::pair<int, std::uint32_t>> expected{
      {2, 0x80000000U | (0x200U << 18) | (0x105U << 8) | (7U << 2) | 2U},
      {2, 0x40000000U | (0x105U << 14) | (0U << 12) | (1U << 10) | (1U << 4)},
      {3, 0x80000000U | 3U}};
  EXPECT_EQ(board->blockWords(), expected);
  EXPECT_EQ(board->chip(2).cam.at(0x105)[7], (simcaer::CamEntry{0x200, 2}));
  EXPECT_EQ(board->chip(2).sram.at(0x105)[0], (simcaer::SramEntry{1, 0, 0, 0, 1, 0}));
}

TEST_F(Helvo1WrapperTest, ChipAndCoreFormsWriteOnlyTheirPart) {
  Helvo1Wrapper wrapper(0);
  const Helvo1Configuration stored;
  Helvo1Configuration next = stored;
  next.chips[1].cores[2].neurons[1].synapses[0].listenNeuronId = 4;
  next.chips[1].cores[3].neurons[1].synapses[0].listenNeuronId = 4;
  next.chips[0].cores[2].neurons[1].synapses[0].listenNeuronId = 4;
  wrapper.applyDiffStateByCore(stored, next, 1, 2);
  EXPECT_EQ(board->blockWords().size(), 1U);
  // Differences are taken against the stored argument, not against what was already sent. Core 2's
  // word therefore goes out again together with core 3's, giving 1 + 2 = 3 words, while the change
  // in chip 0 is never sent.
  wrapper.applyDiffStateByChip(stored, next, 1);
  EXPECT_EQ(board->blockWords().size(), 3U);
  EXPECT_EQ(board->configWrites(), (Writes{{5, 1, 1}, {5, 1, 1}}));
}

TEST_F(Helvo1WrapperTest, BadIdsAndShapesAreRefusedBeforeAnythingIsSent) {
  Helvo1Wrapper wrapper(0);
  Helvo1Configuration stored;
  Helvo1Configuration next = stored;
  next.chips[0].cores[0].neurons[0].synapses[0].listenNeuronId = 1;
  try {
    wrapper.applyDiffStateByChip(stored, next, 4);
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Bad chipId argument (4) to getCmdChipId");
  }
  EXPECT_THROW(wrapper.applyDiffStateByCore(stored, next, 0, 4), std::invalid_argument);
  Helvo1Configuration small;
  small.chips.pop_back();
  // Dropping the last chip leaves indices 0 to 2, so the whole form and the single form for chip 3
  // both lack a counterpart to compare.
  EXPECT_THROW(wrapper.applyDiffStateByConfig(stored, small), std::invalid_argument);
  EXPECT_THROW(wrapper.applyDiffStateByChip(small, next, 3), std::invalid_argument);
  EXPECT_TRUE(board->configWrites().empty());
  // A field wider than its word field is refused, not spilled.
  next.chips[0].cores[0].neurons[0].destinations[1].coreMask = 16;
  // The mask field has four bits, so 15 is the largest value that fits. The synapse change on the
  // same neuron is valid but must be held back too: no block may go out if one word cannot be
  // built.
  EXPECT_THROW(wrapper.applyDiffStateByConfig(stored, next), std::invalid_argument);
  EXPECT_TRUE(board->blockWords().empty());
}

TEST_F(Helvo1WrapperTest, LibraryFailuresCarryTheDeviceDescription) {
  Helvo1Wrapper wrapper(0);
  // The second write fails, so the selection of chip 1 passes and the clear {10, 0, 0} is the one
  // named in the message. The serial number and [2:7] come from the fixture's plugHelvo1 call.
  board->failConfigWrite(2);
  try {
    wrapper.clearSynapse(1);
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(
        error.what(),
        "HELVO1 ID-0 SN-H1SIM001 [2:7]: failed to set configuration parameter, modAddr=10, paramAddr=0, "
        "param=0.");
  }
}

TEST_F(Helvo1WrapperTest, OpeningWithoutAFreeBoardFails) {
  Helvo1Wrapper first(0);
  // The only board is held by the first wrapper, so a second one has nothing to open. With no
  // backend installed, discovery returns an empty list instead of throwing.
  EXPECT_THROW(Helvo1Wrapper(1), std::runtime_error);
  libcaer::backend::install(nullptr);
  EXPECT_TRUE(libcaer::devices::discover::device(-1).empty());
}

TEST(GetCmdChipId, PassesZeroToThree) {
  for (std::uint8_t chip = 0; chip < 4; ++chip) EXPECT_EQ(getCmdChipId(chip), chip);
  EXPECT_THROW(getCmdChipId(4), std::invalid_argument);
}

}  // namespace
}  // namespace helvo1
