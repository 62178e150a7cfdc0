// The helvo1 model over a simulated board: what opening writes and prints,
// configuration differences and bias updates, the events of the data
// callback, discovery and the device registry's entries.

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <functional>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "device/DeviceController.h"
#include "device/DeviceFactory.h"
#include "helvo1/Helvo1Model.h"
#include "helvo1/Helvo1Wrapper.h"
#include "helvo1/SimBoardFixture.h"
#include "support/ThreadsAtTheEnd.h"
#include "vessa/Channel.h"

namespace helvo1 {
namespace {

using simcaer::ConfigWrite;
using Writes = std::vector<ConfigWrite>;

const Writes openingWrites{{5, 1, 0}, {10, 0, 0}, {5, 1, 0}, {11, 0, 0}, {5, 1, 1}, {10, 0, 0},
                           {5, 1, 1}, {11, 1, 0}, {5, 1, 2}, {10, 0, 0}, {5, 1, 2}, {11, 2, 0},
                           {5, 1, 3}, {10, 0, 0}, {5, 1, 3}, {11, 3, 0}, {0, 2, 1}, {0, 2, 0}};

class Helvo1ModelTest : public testing::SimBoardTest {
 protected:
  std::unique_ptr<Helvo1Model> open() {
    ::testing::internal::CaptureStdout();
    auto model = std::make_unique<Helvo1Model>(device::DeviceInfo{});
    opening = ::testing::internal::GetCapturedStdout();
    return model;
  }

  // Waits for the batches the source node forwards.
  std::vector<Helvo1Event> receive(Helvo1Model& model, std::size_t count) {
    std::vector<Helvo1Event> events;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (events.size() < count && std::chrono::steady_clock::now() < deadline) {
      if (auto batch = channel->tryReceive()) {
        events.insert(events.end(), (*batch)->begin(), (*batch)->end());
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return events;
  }

  void connect(Helvo1Model& model) {
    channel = std::make_shared<vessa::Channel<std::shared_ptr<std::vector<Helvo1Event>>>>();
    handle = std::weak_ptr<vessa::Channel<std::shared_ptr<std::vector<Helvo1Event>>>>(channel);
    ASSERT_TRUE(model.getSourceNode().addDestination(&handle));
  }

  std::string opening;
  std::any handle;
  std::shared_ptr<vessa::Channel<std::shared_ptr<std::vector<Helvo1Event>>>> channel;
};

TEST_F(Helvo1ModelTest, OpeningClearsEveryChipAndResetsTheTimestamp) {
  Helvo1Model::deviceId = 0;
  auto model = open();
  EXPECT_EQ(opening,
            "0 Helvo1Wrapper created! libcaer init...\nClearing chip 0... DONE.\nClearing chip 1... DONE.\n"
            "Clearing chip 2... DONE.\nClearing chip 3... DONE.\nHELVO1 timestamp reset.\n");
  EXPECT_EQ(board->defaultConfigCount(), 1);
  EXPECT_EQ(board->configWrites(), openingWrites);
  EXPECT_EQ(Helvo1Model::deviceId, 1);
  // The default configuration right after opening writes nothing.
  ::testing::internal::CaptureStdout();
  model->applyConfiguration(Helvo1Configuration{});
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "New configuration applied to HELVO1!\n");
  EXPECT_EQ(board->configWrites().size(), openingWrites.size());
  EXPECT_TRUE(board->blockWords().empty());
}

TEST_F(Helvo1ModelTest, TheProcessEndStopsTheAcquisitionOfAKitThatIsNeverClosed) {
  testsupport::expectTheEndStopsTheThreadsOf([this] { open().release(); });
}

TEST_F(Helvo1ModelTest, TheProcessEndLeavesAKitThatWasClosedAlone) {
  testsupport::expectTheEndLeavesADestroyedOwnerAlone([this] { open().reset(); });
}

TEST_F(Helvo1ModelTest, TheDeviceIdCounterWrapsAfter255) {
  Helvo1Model::deviceId = 255;
  { auto model = open(); }
  EXPECT_EQ(opening.substr(0, 4), "255 ");
  EXPECT_EQ(Helvo1Model::deviceId, 0);
}

TEST_F(Helvo1ModelTest, AppliesOnlyDifferencesAndStoresTheNewParts) {
  auto model = open();
  Helvo1Configuration config;
  config.chips[2].cores[1].neurons[3].synapses[0] = {Helvo1SynType::AMPA, 7, 1};
  config.chips[1].cores[0].neurons[0].synapses[0].listenNeuronId = 2;
  ::testing::internal::CaptureStdout();
  model->applyConfigurationByChip(config, 2);
  model->applyConfigurationByCore(config, 1, 0);
  EXPECT_EQ(
      ::testing::internal::GetCapturedStdout(),
      "New configuration applied to HELVO1, chip 2!\nNew configuration applied to HELVO1, chip 1, core 0!\n");
  EXPECT_EQ(model->getConfiguration(), config);
  EXPECT_EQ(board->blockWords().size(), 2U);
  ::testing::internal::CaptureStdout();
  model->applyConfiguration(config);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(board->blockWords().size(), 2U);
  Helvo1Configuration bad;
  bad.chips[0].cores[0].neurons[0].synapses[0].listenNeuronId = 1;
  EXPECT_THROW(model->applyConfigurationByChip(bad, 4), std::invalid_argument);
  EXPECT_EQ(model->getConfiguration(), config);
}

TEST_F(Helvo1ModelTest, UpdatesABiasOnlyWhenItChanges) {
  auto model = open();
  const auto start = board->configWrites().size();
  Helvo1Parameter parameter("IF_DC_P", 5, 30);
  model->updateSingleParameter(parameter, 1, 2);
  model->updateSingleParameter(parameter, 1, 2);
  EXPECT_EQ(writesSince(start), (Writes{{5, 1, 1}, {5, 2, (100U << 16) | (2U << 12) | (30U << 4) | 0xBU}}));
  EXPECT_EQ(board->chip(1).biases.at(100), (simcaer::BiasEntry{2, 30, false, true, true, true}));
  EXPECT_EQ(model->getConfiguration().chips[1].cores[2].parameterGroup.paramMap.at("IF_DC_P").coarseValue, 5);
  // Addresses on cores 1 and 3.
  Helvo1Parameter r2r("R2R_P", 1, 1);
  model->updateSingleParameter(r2r, 0, 3);
  Helvo1Parameter pulse("PULSE_PWLK_P", 1, 1);
  model->updateSingleParameter(pulse, 0, 1);
  EXPECT_EQ(board->chip(0).biases.count(113), 1U);
  EXPECT_EQ(board->chip(0).biases.count(1), 1U);
  Helvo1Parameter missing;
  missing.paramName = "NO_SUCH_N";
  const auto before = board->configWrites().size();
  try {
    model->updateSingleParameter(missing, 0, 0);
    FAIL();
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "there is no parameter name called NO_SUCH_N");
  }
  EXPECT_THROW(model->updateSingleParameter(parameter, 4, 0), std::invalid_argument);
  EXPECT_THROW(model->updateSingleParameter(parameter, 0, 4), std::invalid_argument);
  EXPECT_EQ(board->configWrites().size(), before);
}

// A bias of the table that the stored group of that core lacks is refused by
// name, and nothing is written or stored.
TEST_F(Helvo1ModelTest, ABiasTheStoredGroupLacksIsRefusedByName) {
  auto model = open();
  Helvo1Configuration config;
  config.chips[0].cores[1].parameterGroup.paramMap.erase("IF_DC_P");
  ::testing::internal::CaptureStdout();
  model->applyConfiguration(config);
  ::testing::internal::GetCapturedStdout();
  const auto before = board->configWrites().size();
  Helvo1Parameter parameter("IF_DC_P", 5, 100);
  try {
    model->updateSingleParameter(parameter, 0, 1);
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "there is no parameter name called IF_DC_P");
  }
  EXPECT_EQ(board->configWrites().size(), before);
  EXPECT_EQ(model->getConfiguration().chips[0].cores[1].parameterGroup.paramMap.count("IF_DC_P"), 0U);
}

// Later updates compare against the fine value an update stored: the same
// update again writes nothing, and going back to the fine value held before
// writes it. IF_DC_P starts at coarse 6, fine 30; coarse 6 goes out inverted
// in three bits, as 1.
TEST_F(Helvo1ModelTest, LaterUpdatesCompareAgainstTheStoredFineValue) {
  auto model = open();
  const auto stored = [&] {
    return model->getConfiguration().chips[1].cores[2].parameterGroup.paramMap.at("IF_DC_P");
  };
  const auto start = board->configWrites().size();
  Helvo1Parameter finer("IF_DC_P", 6, 100);
  model->updateSingleParameter(finer, 1, 2);
  EXPECT_EQ(std::make_pair(stored().coarseValue, stored().fineValue),
            std::make_pair(std::uint8_t{6}, std::uint8_t{100}));
  EXPECT_EQ(board->chip(1).biases.at(100), (simcaer::BiasEntry{1, 100, false, true, true, true}));
  model->updateSingleParameter(finer, 1, 2);
  Helvo1Parameter back("IF_DC_P", 6, 30);
  model->updateSingleParameter(back, 1, 2);
  EXPECT_EQ(stored().fineValue, 30);
  EXPECT_EQ(board->chip(1).biases.at(100), (simcaer::BiasEntry{1, 30, false, true, true, true}));
  EXPECT_EQ(writesSince(start), (Writes{{5, 1, 1},
                                        {5, 2, (100U << 16) | (1U << 12) | (100U << 4) | 0xBU},
                                        {5, 1, 1},
                                        {5, 2, (100U << 16) | (1U << 12) | (30U << 4) | 0xBU}}));
}

TEST_F(Helvo1ModelTest, ABiasOutsideTheTableIsRefusedBeforeAnythingChanges) {
  auto model = open();
  Helvo1Configuration config;
  config.chips[0].cores[0].parameterGroup.paramMap.emplace("EXTRA_N", Helvo1Parameter());
  ::testing::internal::CaptureStdout();
  model->applyConfiguration(config);
  ::testing::internal::GetCapturedStdout();
  const auto before = board->configWrites().size();
  Helvo1Parameter extra;
  extra.paramName = "EXTRA_N";
  extra.coarseValue = 3;
  EXPECT_THROW(model->updateSingleParameter(extra, 0, 0), std::invalid_argument);
  EXPECT_EQ(board->configWrites().size(), before);
  EXPECT_EQ(model->getConfiguration().chips[0].cores[0].parameterGroup.paramMap.at("EXTRA_N").coarseValue, 0);
}

// A coarse value above 7 would reach the chip as another range: the bias
// word keeps three bits of it, inverted.
TEST_F(Helvo1ModelTest, ACoarseValueAboveSevenIsRefusedNamingTheBias) {
  auto model = open();
  const auto before = board->configWrites().size();
  Helvo1Parameter tooCoarse("IF_DC_P", 8, 30);
  try {
    model->updateSingleParameter(tooCoarse, 1, 2);
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Helvo1Parameter IF_DC_P coarseValue 8 is outside 0 to 7");
  }
  Helvo1ParameterGroup group;
  group.paramMap.at("R2R_P").coarseValue = 255;
  group.paramMap.at("IF_AHTAU_N").fineValue = 1;  // before R2R_P by name, yet not written
  EXPECT_THROW(model->updateParameterGroup(group, 1, 2), std::invalid_argument);
  EXPECT_EQ(board->configWrites().size(), before);
  const auto stored = model->getConfiguration().chips[1].cores[2].parameterGroup.paramMap;
  EXPECT_EQ(stored.at("IF_DC_P").coarseValue, 6);
  EXPECT_EQ(stored.at("R2R_P").coarseValue, 3);
  EXPECT_EQ(stored.at("IF_AHTAU_N").fineValue, 80);
  Helvo1Parameter widest("IF_DC_P", 7, 30);
  model->updateSingleParameter(widest, 1, 2);
  EXPECT_EQ(board->chip(1).biases.at(100), (simcaer::BiasEntry{0, 30, false, true, true, true}));
}

struct RefusedValueCase {
  const char* name;
  std::uint8_t chip;
  std::uint8_t core;
  std::function<void(Helvo1Core&)> set;
  const char* message;
};

class RefusedConfigurationTest : public Helvo1ModelTest,
                                 public ::testing::WithParamInterface<RefusedValueCase> {};

// Each form of apply refuses the value before anything is written or stored,
// naming the record, its field and where it sits.
TEST_P(RefusedConfigurationTest, EveryApplyRefusesTheValueNamingItsField) {
  const auto& c = GetParam();
  auto model = open();
  Helvo1Configuration config;
  config.chips[c.chip].cores[c.core].neurons[1].synapses[2].listenNeuronId = 7;  // a valid change
  c.set(config.chips[c.chip].cores[c.core]);
  const auto writes = board->configWrites().size();
  const std::function<void()> applies[] = {
      [&] { model->applyConfiguration(config); },
      [&] { model->applyConfigurationByChip(config, c.chip); },
      [&] { model->applyConfigurationByCore(config, c.chip, c.core); },
  };
  for (const auto& apply : applies) {
    try {
      apply();
      ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  EXPECT_EQ(board->configWrites().size(), writes);
  EXPECT_TRUE(board->blockWords().empty());
  EXPECT_EQ(model->getConfiguration(), Helvo1Configuration{});
}

INSTANTIATE_TEST_SUITE_P(
    Fields, RefusedConfigurationTest,
    ::testing::Values(
        RefusedValueCase{
            "ListenNeuron999", 0, 0,
            [](Helvo1Core& core) { core.neurons[0].synapses[0].listenNeuronId = 999; },
            "Helvo1Synapse listenNeuronId 999 at chips[0].cores[0].neurons[0].synapses[0] is outside "
            "0 to 255"},
        // 256 fits the word's 10 bits, as neuron 0 of the next core.
        RefusedValueCase{
            "ListenNeuron256", 1, 2,
            [](Helvo1Core& core) { core.neurons[5].synapses[63].listenNeuronId = 256; },
            "Helvo1Synapse listenNeuronId 256 at chips[1].cores[2].neurons[5].synapses[63] is outside "
            "0 to 255"},
        RefusedValueCase{
            "ListenCore", 3, 3, [](Helvo1Core& core) { core.neurons[255].synapses[1].listenCoreId = 4; },
            "Helvo1Synapse listenCoreId 4 at chips[3].cores[3].neurons[255].synapses[1] is outside 0 "
            "to 3"},
        RefusedValueCase{
            "SynapseType", 2, 0,
            [](Helvo1Core& core) { core.neurons[0].synapses[0].synType = static_cast<Helvo1SynType>(4); },
            "Helvo1Synapse synType 4 at chips[2].cores[0].neurons[0].synapses[0] is outside 0 to 3"},
        RefusedValueCase{
            "VirtualCore", 0, 1, [](Helvo1Core& core) { core.neurons[9].destinations[3].virtualCoreId = 4; },
            "Helvo1Destination virtualCoreId 4 at chips[0].cores[1].neurons[9].destinations[3] is "
            "outside 0 to 3"},
        RefusedValueCase{
            "CoreMask", 0, 1, [](Helvo1Core& core) { core.neurons[9].destinations[0].coreMask = 16; },
            "Helvo1Destination coreMask 16 at chips[0].cores[1].neurons[9].destinations[0] is outside "
            "0 to 15"},
        RefusedValueCase{
            "HopsAlongX", 0, 1, [](Helvo1Core& core) { core.neurons[9].destinations[1].dx = 4; },
            "Helvo1Destination dx 4 at chips[0].cores[1].neurons[9].destinations[1] is outside 0 to 3"},
        RefusedValueCase{
            "HopsAlongY", 0, 1, [](Helvo1Core& core) { core.neurons[9].destinations[2].dy = 4; },
            "Helvo1Destination dy 4 at chips[0].cores[1].neurons[9].destinations[2] is outside 0 to 3"},
        RefusedValueCase{"NeuronCore", 1, 1, [](Helvo1Core& core) { core.neurons[4].coreId = 4; },
                         "Helvo1Neuron coreId 4 at chips[1].cores[1].neurons[4] is outside 0 to 3"},
        RefusedValueCase{"NeuronNumber", 1, 1, [](Helvo1Core& core) { core.neurons[4].neuronId = 256; },
                         "Helvo1Neuron neuronId 256 at chips[1].cores[1].neurons[4] is outside 0 to 255"},
        RefusedValueCase{
            "BiasCoarseValue", 3, 3,
            [](Helvo1Core& core) { core.parameterGroup.paramMap.at("IF_DC_P").coarseValue = 8; },
            "Helvo1Parameter IF_DC_P coarseValue 8 at chips[3].cores[3].parameterGroup is outside 0 "
            "to 7"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Helvo1ModelTest, ValuesAtTheEndsOfTheirFieldsAreApplied) {
  auto model = open();
  Helvo1Configuration config;
  auto& neuron = config.chips[1].cores[3].neurons[255];
  neuron.synapses[0] = {Helvo1SynType::AMPA, 255, 3};
  neuron.destinations[1] = {0, true, 3, 15, 1, 1, 3, 3};
  config.chips[1].cores[3].parameterGroup.paramMap.at("IF_DC_P").coarseValue = 7;
  ::testing::internal::CaptureStdout();
  model->applyConfiguration(config);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(model->getConfiguration(), config);
  EXPECT_EQ(board->blockWords().size(), 2U);
}

TEST_F(Helvo1ModelTest, UpdatesAGroupInNameOrder) {
  auto model = open();
  const auto start = board->configWrites().size();
  Helvo1ParameterGroup group(3, 3);  // its own ids are not used
  group.paramMap.at("R2R_P").fineValue = 1;
  group.paramMap.at("IF_AHTAU_N").fineValue = 1;
  model->updateParameterGroup(group, 0, 0);
  const auto writes = writesSince(start);
  ASSERT_EQ(writes.size(), 4U);
  EXPECT_EQ(writes[1].value >> 16, 2U * 7);   // IF_AHTAU_N first
  EXPECT_EQ(writes[3].value >> 16, 2U * 24);  // R2R_P last
}

TEST_F(Helvo1ModelTest, TurnsSpikePacketsIntoEventBatches) {
  auto model = open();
  connect(*model);
  ::testing::internal::CaptureStdout();
  board->emit({{0x12C087, 5}, {0x380, 16}, {0x12C087, 16}}, 3);
  const auto events = receive(*model, 3);
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[0], Helvo1Event(Spike{2, 3, 300, 0x80000005U}));
  EXPECT_EQ(events[1], Helvo1Event(TimestampWrapEvent{2147483664U}));
  EXPECT_EQ(events[2], Helvo1Event(Spike{2, 3, 300, 2147483664U}));
  model.reset();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TimestampWrapEvent at t 6442450960\n");
}

// Every field of a spike word, and the chip field that marks a timestamp
// wrap: the fields' ends, and chip fields whose bits outside the two of the
// chip number differ from the wrap's 14 in one place.
TEST_F(Helvo1ModelTest, SpikeWordsDecodeFieldByField) {
  auto model = open();
  connect(*model);
  ::testing::internal::CaptureStdout();
  board->emit({{0xFFFFFFFF, 1},    // chip field 63, core 31, neuron 0xFFFF (bits 12-27)
               {0x3C0, 2},         // chip field 15 = 0b001111
               {0xB80, 3},         // chip field 46 = 0b101110
               {0x1380, 4},        // chip field 14 with neuron 1: a wrap
               {0x17E, 5},         // chip field 5 = 0b000101, core 31
               {0x08000022, 6}});  // core 17, neuron 0x8000
  const auto events = receive(*model, 6);
  model.reset();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "TimestampWrapEvent at t 4\n");
  EXPECT_EQ(events,
            (std::vector<Helvo1Event>{Spike{3, 31, 0xFFFF, 1}, Spike{3, 0, 0, 2}, Spike{2, 0, 0, 3},
                                      TimestampWrapEvent{4}, Spike{1, 31, 0, 5}, Spike{0, 17, 0x8000, 6}}));
}

// Only the spike packets (event type 12) of a container become events: a
// missing packet and packets of other kinds are passed over, whatever their
// words would read as, and the spikes keep their order and their own
// packet's overflow counter.
TEST_F(Helvo1ModelTest, PacketsOfOtherKindsAndMissingPacketsYieldNoEvents) {
  auto model = open();
  connect(*model);
  ::testing::internal::CaptureStdout();
  board->emitPackets({{0, {{0x12C087, 5}, {0x380, 6}}, 1},  // special events
                      {simcaer::absentHelvo1Packet, {}},
                      {1, {{0x12C087, 7}}, 2},  // polarity events
                      {12, {{0x12C087, 8}}, 0},
                      {13, {{0x4087, 9}}, 0},
                      {12, {{0x4087, 10}}, 1}});
  // A second container, so that the wait ends at its spike.
  board->emit({{0x1001, 11}});
  const auto events = receive(*model, 3);
  model.reset();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  // 0x12C087: neuron 300, chip 2, core 3; 0x4087: neuron 4, chip 2, core 3;
  // 0x1001: neuron 1, chip 0, core 0. Overflow 1 sets bit 31 of the time.
  EXPECT_EQ(events,
            (std::vector<Helvo1Event>{Spike{2, 3, 300, 8}, Spike{2, 3, 4, 0x8000000AU}, Spike{0, 0, 1, 11}}));
}

TEST_F(Helvo1ModelTest, TheStimulusGeneratorsReachConfiguredNeurons) {
  auto model = open();
  connect(*model);
  Helvo1Configuration config;
  // Neuron 9 of core 1 on chip 2 listens to neuron 5 of core 0.
  config.chips[2].cores[1].neurons[9].synapses[3] = {Helvo1SynType::AMPA, 5, 0};
  ::testing::internal::CaptureStdout();
  model->applyConfiguration(config);
  auto& gen = model->getFpgaSpikeGen();
  std::vector<FpgaSpikeEvent> stimulus{{0x2, 5, 2, 0}, {0x1, 5, 2, 0}};
  gen.setIsi(10);
  gen.preloadStimulus(stimulus);
  gen.start();
  auto events = receive(*model, 1);
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(std::get<Spike>(events[0]), (Spike{2, 1, 9, 0}));
  auto& poisson = model->getPoissonGen();
  poisson.writePoissonRateHz(5, 20.0);
  poisson.setChipId(2);
  poisson.start();
  events = receive(*model, 1);
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(std::get<Spike>(events[0]).neuronId, 9);
  model.reset();
  ::testing::internal::GetCapturedStdout();
  // Destruction stopped both generators.
  const auto writes = board->configWrites();
  ASSERT_GE(writes.size(), 2u);
  EXPECT_EQ(writes[writes.size() - 2], (ConfigWrite{16, 0, 0}));
  EXPECT_EQ(writes.back(), (ConfigWrite{18, 0, 0}));
}

// A bias write the board refuses is not stored: the stored value stays the
// one the chip has, and the same update then writes it.
TEST_F(Helvo1ModelTest, ABiasTheBoardRefusedIsNotStored) {
  auto model = open();
  Helvo1Parameter parameter("IF_DC_P", 5, 30);
  board->failConfigWrite(2);  // the chip select goes out, the bias word is refused
  EXPECT_THROW(model->updateSingleParameter(parameter, 1, 2), std::runtime_error);
  const auto stored = model->getConfiguration().chips[1].cores[2].parameterGroup.paramMap.at("IF_DC_P");
  EXPECT_EQ(std::make_pair(stored.coarseValue, stored.fineValue),
            std::make_pair(std::uint8_t{6}, std::uint8_t{30}));
  EXPECT_EQ(board->chip(1).biases.count(100), 0U);
  model->updateSingleParameter(parameter, 1, 2);
  EXPECT_EQ(board->chip(1).biases.at(100), (simcaer::BiasEntry{2, 30, false, true, true, true}));
  const auto written = model->getConfiguration().chips[1].cores[2].parameterGroup.paramMap.at("IF_DC_P");
  EXPECT_EQ(written.coarseValue, 5);
}

// A board that has gone refuses its writes: the next write names the board,
// what the host keeps is read as before, the board is no longer discovered,
// and the model closes without it.
TEST_F(Helvo1ModelTest, AWriteToABoardThatHasGoneNamesTheBoard) {
  auto model = open();
  backend->unplug("H1SIM001");
  Helvo1Parameter parameter("IF_DC_P", 5, 30);
  try {
    model->updateSingleParameter(parameter, 1, 2);
    FAIL() << "the write answered";
  } catch (const std::runtime_error& error) {
    // The library's device id counts the opens of the process.
    const std::string text = error.what();
    EXPECT_TRUE(text.starts_with("HELVO1 ID-")) << text;
    EXPECT_TRUE(
        text.ends_with(" SN-H1SIM001 [2:7]: failed to set configuration parameter, modAddr=5, paramAddr=1, "
                       "param=1."))
        << text;
  }
  EXPECT_THROW(model->getPoissonGen().start(), std::runtime_error);
  EXPECT_FALSE(model->getPoissonGen().isRunning());
  EXPECT_EQ(model->getConfiguration().chips[1].cores[2].parameterGroup.paramMap.at("IF_DC_P").coarseValue, 6);
  EXPECT_TRUE(Helvo1Discoverer().getDevices().empty());
  model.reset();
}

TEST_F(Helvo1ModelTest, DiscoveryListsHelvo1BoardsOnly) {
  backend->plugHelvo1("H1SIM002", 3, 4);
  backend->plugOtherDevice(4);
  const auto devices = Helvo1Discoverer().getDevices();
  ASSERT_EQ(devices.size(), 2U);
  EXPECT_EQ(devices[0].serial_number, "H1SIM001");
  EXPECT_EQ(devices[1].serial_number, "H1SIM002");
  EXPECT_EQ(
      std::make_tuple(devices[1].usb_bus_number, devices[1].usb_device_address, devices[1].logic_version,
                      devices[1].device_type_name, devices[1].daughter_board_num),
      std::make_tuple(3U, 4U, 7, std::string("Helvo1DevKit"), std::uint8_t{0}));
  libcaer::backend::install(nullptr);
  EXPECT_TRUE(Helvo1Discoverer().getDevices().empty());
}

TEST_F(Helvo1ModelTest, AFailedOpenReleasesTheBoard) {
  board->failConfigWrite(3);
  ::testing::internal::CaptureStdout();
  EXPECT_THROW(Helvo1Model(device::DeviceInfo{}), std::runtime_error);
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(board->claimed());
}

// Stands in for standard output's buffer and keeps every write that reaches
// it as one piece, from whichever thread.
class WriteRecorder : public std::streambuf {
 public:
  WriteRecorder() : previous(std::cout.rdbuf(this)) {}
  ~WriteRecorder() override { std::cout.rdbuf(previous); }
  WriteRecorder(const WriteRecorder&) = delete;
  WriteRecorder& operator=(const WriteRecorder&) = delete;

  std::vector<std::string> pieces() {
    std::lock_guard lock(mutex);
    return std::exchange(written, {});
  }

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    std::lock_guard lock(mutex);
    written.emplace_back(text, static_cast<std::size_t>(count));
    return count;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      std::lock_guard lock(mutex);
      written.emplace_back(1, traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
  }

 private:
  std::streambuf* previous;
  std::mutex mutex;
  std::vector<std::string> written;
};

// The model prints from the acquisition thread while other threads of the
// process write to the same output; a line that reaches the output in several
// writes can be split by theirs (with unbuffered output every insertion is a
// write). Each printed line therefore reaches it in one write.
TEST_F(Helvo1ModelTest, EveryLineIsPrintedInOneWrite) {
  WriteRecorder recorder;
  auto model = std::make_unique<Helvo1Model>(std::make_unique<Helvo1Wrapper>(7));
  EXPECT_EQ(
      recorder.pieces(),
      (std::vector<std::string>{"7 Helvo1Wrapper created! libcaer init...\n", "Clearing chip 0... ",
                                "DONE.\n", "Clearing chip 1... ", "DONE.\n", "Clearing chip 2... ", "DONE.\n",
                                "Clearing chip 3... ", "DONE.\n", "HELVO1 timestamp reset.\n"}));

  connect(*model);
  board->emit({{0x380, 16}, {0x12C087, 5}, {0x380, 17}}, 3);
  ASSERT_EQ(receive(*model, 3).size(), 3U);
  EXPECT_EQ(recorder.pieces(), (std::vector<std::string>{"TimestampWrapEvent at t 6442450960\n",
                                                         "TimestampWrapEvent at t 6442450961\n"}));

  const Helvo1Configuration config;
  const std::vector<std::pair<std::function<void()>, std::string>> printing{
      {[&] { model->applyConfiguration(config); }, "New configuration applied to HELVO1!\n"},
      {[&] { model->applyConfigurationByChip(config, 2); }, "New configuration applied to HELVO1, chip 2!\n"},
      {[&] { model->applyConfigurationByCore(config, 1, 3); },
       "New configuration applied to HELVO1, chip 1, core 3!\n"},
      {[&] { model->getPoissonGen().stop(); }, "PoissonGen already off!\n"},
  };
  for (const auto& [action, line] : printing) {
    action();
    EXPECT_EQ(recorder.pieces(), std::vector<std::string>{line});
  }
  model.reset();
}

TEST(ParamNameToId, IsTwiceTheBiasId) {
  EXPECT_EQ(paramNameToId("IF_DC_P"), 36);
  EXPECT_EQ(paramNameToId("R2R_P"), 48);
  EXPECT_THROW(paramNameToId("NOPE"), std::invalid_argument);
}

}  // namespace
}  // namespace helvo1
