// The zephin dev kit end to end beneath libusb: the mother board opened on a
// simulated kit, its daughter board, the chip model over the simulated chip,
// the ADC, and discovery.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <variant>
#include <vector>

#include "graph/nodes/BasicSinkNode.h"
#include "sim/usb/SimBusTest.h"
#include "sim/zephin/SimZephinDevKit.h"
#include "zephin/devkit/ZephinDaughterBoard.h"

namespace zephin {
namespace {

using DevKit = motherBoard::MotherBoard<ZephinDaughterBoard>;
using configuration::Weights;
using configuration::ZephinConfiguration;
using event::OutputEvent;

// Every test starts with one simulated kit plugged into the simulated bus. Tests open the real
// mother board classes on it and look at the simulated chip from behind to see what arrived.
class ZephinDevKitTest : public sim::usb::SimBusTest {
 protected:
  ZephinDevKitTest() : simKit(bus().plug(std::make_shared<sim::zephin::SimZephinDevKit>())) {}

  // Describes the plugged kit by its bus number and address, without going through discovery, so
  // that a test can claim another number of daughter boards.
  device::DeviceInfo info(int daughterBoards = 1) const {
    device::DeviceInfo description;
    description.usb_bus_number = simKit->busNumber();
    description.usb_device_address = simKit->address();
    description.device_type_name = ZEPHIN_BOARD_NAME;
    description.daughter_board_num = daughterBoards;
    return description;
  }

  // Output of the model's source node until `done` says enough, within 10 s.
  template <class Done>
  std::vector<OutputEvent> collect(graph::nodes::BasicSinkNode<OutputEvent>& sink, Done done) {
    std::vector<OutputEvent> events;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // On a timeout the events gathered so far are returned, so the caller's comparison fails and
    // shows what did arrive. More events than `done` asks for may come back, since whole buffers
    // are appended.
    while (!done(events) && std::chrono::steady_clock::now() < deadline) {
      auto more = sink.getEventBuf();
      events.insert(events.end(), more.begin(), more.end());
    }
    return events;
  }

  sim::zephin::SimZephinChip& chip() { return simKit->chip(); }

  // Whether an applied configuration has reached the chip within 10 s. The
  // translation's writes (its last is register 0x17) and the module settings
  // that follow them travel apart; this waits for the last of each.
  bool applied() {
    const auto arrived = [&] {
      // Asked anew on every call. Address 64 is the mode word and 132 the readout enable mask,
      // which is the last word written when the readout ranges are set.
      const auto module = chip().moduleConfiguration();
      return chip().registerFile().count(0x17) && module.count(64) && module.count(132);
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!arrived() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Tested once more after the loop, so that an arrival during the last sleep still counts.
    return arrived();
  }

  std::shared_ptr<sim::zephin::SimZephinDevKit> simKit;
};

TEST_F(ZephinDevKitTest, DiscoveryListsTheKitWithOneDaughterBoard) {
  const auto devices = ZephinDiscoverer().getDevices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].device_type_name, "ZephinDevKit");
  EXPECT_EQ(devices[0].daughter_board_num, 1);
}

TEST_F(ZephinDevKitTest, BoardOfAnotherChipSetIsNotListed) {
  // The fixture's own kit has to go first, or discovery would find it and the list would not be
  // empty.
  bus().unplug(*simKit);
  bus().plug(std::make_shared<sim::zephin::SimZephinDevKit>("OTHER", 8));
  EXPECT_TRUE(ZephinDiscoverer().getDevices().empty());
}

// The description claims no daughter boards, so index 0 is already one too many. Opening the kit
// itself still works; only the request for the board throws.
TEST_F(ZephinDevKitTest, KitWithoutDaughterBoardsRefusesIndexZero) {
  DevKit kit(info(0));
  try {
    kit.getDaughterBoard(0);
    FAIL() << "daughter board returned";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Daughter board id exceeds the limit.");
  }
}

TEST_F(ZephinDevKitTest, ModelPowersTheChipOnAndAppliesTheDefaultConfiguration) {
  DevKit kit(info());
  ZephinModel& model = kit.getDaughterBoard(0).getModel();
  // Getting the model is enough to take the chip out of reset and write 3 to address 82, before
  // any configuration is applied.
  EXPECT_FALSE(chip().inReset());
  EXPECT_EQ(chip().moduleConfiguration().at(82), 3);
  model.applyConfiguration(ZephinConfiguration());
  // An ASSERT, because at() below would throw on a register that has not arrived yet.
  ASSERT_TRUE(applied());
  const auto registers = chip().registerFile();
  EXPECT_EQ(registers.at(1), 0x00000001u);
  EXPECT_EQ(registers.at(4), 0x0000007Fu);
  EXPECT_EQ(registers.at(5), 0x00010001u);
  EXPECT_EQ(registers.at(8), 0x00010000u);
  // The default configuration writes nine memory words, one for each memory write in the
  // translator's list for it.
  EXPECT_EQ(chip().memoryFile().size(), 9u);
  EXPECT_EQ(chip().moduleConfiguration().at(64), 0);
  // The default configuration monitors no neurons, so the readout mask is written as 0: no range
  // is enabled.
  EXPECT_EQ(chip().moduleConfiguration().at(132), 0);
}

// A mode number that names no mode reaches the mode word as it stands; the
// control register's bit 0, 1 only for a mode below 2, is 0 for it.
TEST_F(ZephinDevKitTest, AModeNumberWithoutANameIsWrittenAndKept) {
  DevKit kit(info());
  ZephinModel& model = kit.getDaughterBoard(0).getModel();
  ZephinConfiguration config;
  config.operation_mode = static_cast<OperationMode>(9);
  model.applyConfiguration(config);
  ASSERT_TRUE(applied());
  EXPECT_EQ(chip().moduleConfiguration().at(64), 9);
  EXPECT_EQ(chip().registerFile().at(1), 0x00000000u);
  // The model gives back the configuration as applied, with the mode number 9 unchanged.
  EXPECT_EQ(model.getConfiguration(), config);
}

TEST_F(ZephinDevKitTest, SilentChipGivesTheCommunicationErrorAndNoModel) {
  // Silenced before the kit is opened, so that the chip never answers the communication check made
  // for the model.
  chip().setSilent(true);
  DevKit kit(info());
  auto& board = kit.getDaughterBoard(0);
  const auto start = std::chrono::steady_clock::now();
  try {
    board.getModel();
    FAIL() << "model made";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Failed to communicate with Zephin!");
  }
  // Bounds the whole failed attempt, so that a silent chip cannot hold up its caller for long.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  chip().setSilent(false);
  // The same board object succeeds once the chip answers: a failed attempt is not remembered, and
  // the model is made on the next request.
  EXPECT_NO_THROW(board.getModel());
}

TEST_F(ZephinDevKitTest, WrongVersionGivesTheCommunicationError) {
  // The word holds two 16-bit halves, so this is version 1.1; the check accepts 1.0.
  chip().setVersionWord(0x00010001);
  DevKit kit(info());
  EXPECT_THROW(kit.getDaughterBoard(0).getModel(), std::runtime_error);
}

TEST_F(ZephinDevKitTest, SpikesAndReadoutsFlowThroughTheModel) {
  DevKit kit(info());
  auto& board = kit.getDaughterBoard(0);
  auto config = ZephinConfiguration();
  config.input.weights = Weights(2, 1);
  // Two input channels feed one reservoir neuron with weights 5 and -3. Spikes on channels 0, 1
  // and 0 add up to 5 - 3 + 5 = 7, the membrane potential expected below.
  config.input.weights.values = {5, -3};
  config.readout.weights = Weights(1, 2);
  // The list of readout neurons grows along with the two weight columns, so that both have
  // parameters.
  config.readout.neurons.resize(2);
  // Monitoring one neuron from index 0 makes the readout trigger return its membrane potential
  // after the readout itself.
  config.debug.monitor_neuron_v_mem = configuration::NeuronRange(0, 1);
  board.getModel().applyConfiguration(config);
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  // Connected before the write, so that the sink is in place when the first output comes.
  ASSERT_TRUE(board.getModelSourceNode().connectTo(sink));
  board.getModel().write(
      {event::Spike{0, 10}, event::Spike{1, 20}, event::Spike{0, 30}, event::TriggerReadout{}});
  // Five events are due: the three spikes, the readout and the membrane potential. The readout
  // bears timestamp 30, that of the last spike, and its values 2 and 1 match the spike counts of
  // the two channels.
  const auto events = collect(sink, [](const auto& e) { return e.size() >= 5; });
  EXPECT_EQ(events, (std::vector<OutputEvent>{event::Spike{0, 10}, event::Spike{1, 20}, event::Spike{0, 30},
                                              event::Readout{{2, 1}, 30}, event::MembranePotential{0, 7}}));
}

// The chip answers once the model has powered it on; the model thread is
// stopped so that the test reads the module's output itself.
TEST_F(ZephinDevKitTest, RegisterReadsAnswerFromTheChip) {
  DevKit kit(info());
  kit.getDaughterBoard(0).getModel().stopRwThread();
  auto& module = kit.getDaughterBoard(0).getIoModule();
  // The replies to these writes give no events, so the loop below counts only the two reads. The
  // value -2 goes to a signed byte region and must come back with its sign.
  module.write({event::WriteRegisterValue{20, 0xCAFE}, event::WriteMemoryValue{300, -2}});
  module.write({event::ReadRegisterValue{20}, event::ReadMemoryValue{300}});
  std::vector<OutputEvent> events;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (events.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    auto more = module.read();
    events.insert(events.end(), more.begin(), more.end());
  }
  EXPECT_EQ(events,
            (std::vector<OutputEvent>{event::RegisterValue{20, 0xCAFE}, event::MemoryValue{300, -2}}));
}

// A reply the chip loses must not shift the answers that follow it.
TEST_F(ZephinDevKitTest, LostReplyLeavesLaterAnswersOnTheirRequests) {
  DevKit kit(info());
  kit.getDaughterBoard(0).getModel().stopRwThread();
  auto& module = kit.getDaughterBoard(0).getIoModule();
  // The two registers get different values, so an answer credited to the wrong request would show
  // as register 20 holding 2.
  module.write({event::WriteRegisterValue{20, 1}, event::WriteRegisterValue{40, 2}});
  // The write replies must be in and consumed before the chip is told to drop one; otherwise the
  // dropped reply could be that of a write, and both reads would be answered.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  module.read();
  chip().dropNextReplies(1);
  // Two separate calls make two commands, each with its own reply, so exactly one of them is lost.
  module.write({event::ReadRegisterValue{20}});
  module.write({event::ReadRegisterValue{40}});
  std::vector<OutputEvent> events;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (events.empty() && std::chrono::steady_clock::now() < deadline) events = module.read();
  EXPECT_EQ(events, (std::vector<OutputEvent>{event::RegisterValue{40, 2}}));
  EXPECT_EQ(module.pendingCommandCount(), 0u);
}

TEST_F(ZephinDevKitTest, PowerReadingsGiveCurrentAndPower) {
  simKit->adc().setInput(3, 32768);
  DevKit kit(info());
  auto& board = kit.getDaughterBoard(0);
  // No conversion has been asked for yet, so there is nothing to read.
  EXPECT_TRUE(board.readPower().empty());
  board.initAdc();
  board.measureIoPower();
  std::vector<plexa::modules::events::Measurement> readings;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The conversion takes time and readPower() does not wait for it, hence the polling.
  while (readings.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    readings = board.readPower();
  }
  // One conversion gives two readings, the current and then the power worked out from it: 0.0025
  // times 2.5 for channel 0.
  ASSERT_EQ(readings.size(), 2u);
  const auto& current = std::get<plexa::modules::events::CurrentMeasurement>(readings[0]);
  const auto& power = std::get<plexa::modules::events::PowerMeasurement>(readings[1]);
  EXPECT_EQ(current.channel, 0);
  EXPECT_DOUBLE_EQ(current.value, 0.0025);
  EXPECT_DOUBLE_EQ(power.value, 0.0025 * 2.5);
  // Readings are handed out once; a second call finds none.
  EXPECT_TRUE(board.readPower().empty());
}

TEST(ZephinPowerTest, ConversionsOfRawReadings) {
  EXPECT_DOUBLE_EQ(calculateCurrentConsumption(32768), 0.0025);
  EXPECT_EQ(calculateCurrentConsumption(0), 0.0);
  // The factor depends on the channel: 1.1 for channel 1 and 2.5 for channel 0.
  EXPECT_DOUBLE_EQ(calculatePowerConsumption(1, 0.0025), 0.0025 * 1.1);
  EXPECT_DOUBLE_EQ(calculatePowerConsumption(0, 0.0025), 0.0025 * 2.5);
  namespace ads = plexa::adc::ads1119;
  // The register value is no measurement and is skipped; the sample alone yields both results,
  // current first.
  const auto decoded = decodeAdcData({ads::RegisterValue{0, 1}, ads::Sample{{1, 1, true, false}, 32768}});
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(std::get<plexa::modules::events::PowerMeasurement>(decoded[1]).channel, 1);
  EXPECT_DOUBLE_EQ(std::get<plexa::modules::events::PowerMeasurement>(decoded[1]).value, 0.0025 * 1.1);
}

}  // namespace
}  // namespace zephin
