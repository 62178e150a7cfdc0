// The tarsk2b test board, its chip module and the chip model against the
// simulated board on the simulated USB bus.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

#include "graph/nodes/BasicSinkNode.h"
#include "sim/tarsk2b/SimTarsk2bTestboard.h"
#include "sim/usb/SimBusTest.h"
#include "sim/usb/SimFx3Board.h"
#include "support/RailEnds.h"
#include "tarsk2b/registers/ConfigToEventTranslator.h"
#include "tarsk2b/testboard/SimTestboardTest.h"
#include "tarsk2b/testboard/Tarsk2bTestboard.h"

namespace {

using sim::tarsk2b::SimTarsk2bTestboard;
using tarsk2b::configuration::TarskConfiguration;
using tarsk2b::event::InputEvent;
using tarsk2b::event::OutputEvent;
using tarsk2bTestboard::Tarsk2bTestboard;
namespace event = tarsk2b::event;

// Runs the real board class against a simulated board on a simulated USB bus, from power-up
// through configuration and event streaming to unplugging. Calls on the board queue packets that
// reach the simulated chip and DAC later, so tests poll with eventually() before they compare.
// Many first wait for the chip's reset action, which marks the end of power-up. To prove that
// something was not sent, a test queues a logic reset afterwards as a marker and looks at what
// arrived before it.
class Tarsk2bTestboardTest : public testsupport::SimTestboardTest {
 protected:
  // Output of the model's source node, gathered until `count` events came.
  std::vector<OutputEvent> collect(graph::nodes::BasicSinkNode<OutputEvent>& sink, std::size_t count) {
    std::vector<OutputEvent> events;
    // Each poll appends what came since the one before. On a timeout the events gathered so far
    // are returned, so the caller's comparison shows what is missing.
    eventually([&] {
      auto more = sink.getEventBuf();
      events.insert(events.end(), more.begin(), more.end());
      return events.size() >= count;
    });
    return events;
  }
};

TEST_F(Tarsk2bTestboardTest, PowerUpSetsRailsClocksAndResetsTheChip) {
  Tarsk2bTestboard board(info());
  // Everything of the power-up is queued before the constructor returns.
  ASSERT_TRUE(eventually([&] { return chip().actions() == std::vector<std::uint16_t>{0}; }));
  EXPECT_EQ(chip().routes(), 1);
  // This map holds just the last value of each register, so the earlier write of 16 to register 1
  // is not visible here and is looked up in the packets below.
  EXPECT_EQ(chip().moduleRegisters(), (std::map<std::uint16_t, std::uint16_t>{{1, 31}, {50, 1}}));
  EXPECT_TRUE(simBoard->dac().internalReference());
  const auto outputs = simBoard->dac().outputs();
  // The codes fall as the voltage rises. On channels 1 to 4 the rail cases below give about 4505
  // codes per volt, counted down from 1.3 V, so 451 is about 1.2 V; on channel 0, 468 is about 2.5
  // V.
  EXPECT_EQ(outputs[0], 468);
  for (int channel = 1; channel <= 4; ++channel) {
    EXPECT_EQ(outputs[channel], 451) << "channel " << channel;
  }

  // The route of module 2, the route of module 1 and the DAC's internal
  // reference go out first, in the order they were queued.
  const auto packets = simBoard->fpga().receivedPackets();
  ASSERT_GE(packets.size(), 3u);
  EXPECT_EQ(packets[0].moduleId, 2);
  EXPECT_EQ(packets[0].format, sim::Route);
  EXPECT_EQ(packets[0].payload, (std::vector<std::uint8_t>{64, 0}));
  EXPECT_EQ(packets[1].moduleId, 1);
  EXPECT_EQ(packets[1].format, sim::Route);
  EXPECT_EQ(packets[2].moduleId, 1);
  // Power control goes 16 before the rails and 31 after them.
  std::vector<std::uint16_t> powerControl;
  for (const auto& packet : packets) {
    // A config payload starts with the register number and its value, 16 bits each; this picks the
    // writes to register 1.
    if (packet.moduleId == 2 && packet.format == sim::Config && sim::le16(packet.payload, 0) == 1) {
      powerControl.push_back(sim::le16(packet.payload, 2));
    }
  }
  EXPECT_EQ(powerControl, (std::vector<std::uint16_t>{16, 31}));
}

// One voltage for one rail with the DAC channel and code it must produce. The setter is a member
// pointer, so a single test body serves the five rails, and the name becomes part of the test's
// name and has to be unique.
struct RailCase {
  const char* name;
  void (Tarsk2bTestboard::*setter)(double);
  double volts;
  int channel;
  std::uint16_t code;
};

class RailTest : public Tarsk2bTestboardTest, public testing::WithParamInterface<RailCase> {};

TEST_P(RailTest, VoltageBecomesTheChannelCode) {
  Tarsk2bTestboard board(info());
  (board.*GetParam().setter)(GetParam().volts);
  // The setter returns once the packet is queued, so the DAC output is polled.
  EXPECT_TRUE(eventually([&] { return simBoard->dac().outputs()[GetParam().channel] == GetParam().code; }));
}

INSTANTIATE_TEST_SUITE_P(
    Rails, RailTest,
    testing::Values(RailCase{"IoTop", &Tarsk2bTestboard::setVddIo, 2.6, 0, 0},
                    RailCase{"Io", &Tarsk2bTestboard::setVddIo, 1.8, 0, 3739},
                    RailCase{"Ram", &Tarsk2bTestboard::setVddRam, 1.0, 1, 1352},
                    RailCase{"Logic", &Tarsk2bTestboard::setVddLogic, 1.3, 2, 0},
                    RailCase{"PixelDigital", &Tarsk2bTestboard::setVddPixelDigital, 1.1, 3, 901},
                    RailCase{"PixelAnalog", &Tarsk2bTestboard::setVddPixelAnalog, 0.5, 4, 3604}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tarsk2bTestboardTest, EveryRailTakesBothEndsAndRefusesTheVoltagePastEach) {
  Tarsk2bTestboard board(info());
  testsupport::expectRailEnds<Tarsk2bTestboard>(
      board,
      {&Tarsk2bTestboard::setVddIo, &Tarsk2bTestboard::setVddRam, &Tarsk2bTestboard::setVddLogic,
       &Tarsk2bTestboard::setVddPixelDigital, &Tarsk2bTestboard::setVddPixelAnalog},
      [&](int channel) { return simBoard->dac().outputs()[channel]; });
}

TEST_F(Tarsk2bTestboardTest, ValuesTheHardwareCannotTakeAreRefusedBeforeAnythingIsSent) {
  Tarsk2bTestboard board(info());
  // Power-up packets still on their way would raise the count taken next, so the reset has to
  // arrive first.
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 1; }));
  const auto before = simBoard->fpga().receivedPacketCount();
  // 2.6 V and 1.8 V are the ends of this rail, so 2.7 and 1.7 lie one step of 0.1 V outside.
  EXPECT_THROW(board.setVddIo(2.7), std::invalid_argument);
  EXPECT_THROW(board.setVddIo(1.7), std::invalid_argument);
  EXPECT_THROW(board.setVddRam(0.3), std::invalid_argument);
  auto& module = board.getIoModule();
  EXPECT_THROW(module.setAverageClkRate(0), std::invalid_argument);
  EXPECT_THROW(module.setBiasClkRate(-5), std::invalid_argument);
  EXPECT_THROW(module.setInOutInterfaceClkRate(0), std::invalid_argument);
  EXPECT_THROW(module.setTimestamperTimeUnit(1e-9), std::invalid_argument);
  EXPECT_THROW(module.setTimestamperTimeUnit(100.0), std::invalid_argument);
  module.resetLogic();  // a marker: everything before it was refused
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 2; }));
  // The marker accounts for the one extra packet. Had a refused call queued anything, it would
  // have arrived ahead of the marker and been counted.
  EXPECT_EQ(simBoard->fpga().receivedPacketCount(), before + 1);
}

TEST_F(Tarsk2bTestboardTest, ClockAndTimestamperRegisters) {
  Tarsk2bTestboard board(info());
  auto& module = board.getIoModule();
  // Rate 10 needs the divider 2499999, stored as 38 in register 16 and 9631 in register 17, since
  // 38 * 65536 + 9631 = 2499999.
  module.setAverageClkRate(10);
  module.setBiasClkRate(1'000'000);
  // Above 25000000 the divider stays at 0, hence the zeros in registers 48 and 49.
  module.setInOutInterfaceClkRate(50'000'000);
  // 0.001 s is 50000 ticks of 20 ns, and the count is one less: 49999 in register 81, with the
  // upper half in register 80 at 0.
  module.setTimestamperTimeUnit(0.001);
  module.setAverageClk(true);
  module.setBiasClk(false);
  module.setTimestamperEnable(true);
  // The whole map is compared, so the entries 1 and 50 left by power-up belong in it, and a write
  // to any further register would fail the test.
  const std::map<std::uint16_t, std::uint16_t> expected{{1, 31},  {16, 38},    {17, 9631}, {18, 1}, {32, 0},
                                                        {33, 24}, {34, 0},     {48, 0},    {49, 0}, {50, 1},
                                                        {80, 0},  {81, 49999}, {82, 1}};
  EXPECT_TRUE(eventually([&] { return chip().moduleRegisters() == expected; }));
  EXPECT_EQ(tarsk2bTestboard::PlexaModule::timeUnitCount(0.000001), 49u);
  EXPECT_EQ(tarsk2bTestboard::PlexaModule::timeUnitCount(20e-9), 0u);
}

TEST_F(Tarsk2bTestboardTest, DefaultConfigurationLandsInTheChipsRegisterAndMemoryFiles) {
  Tarsk2bTestboard board(info());
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 1; }));
  const TarskConfiguration config;
  board.getModel().applyConfiguration(config);

  std::map<sim::tarsk2b::SimTarsk2bChip::RegisterKey, std::uint8_t> registers;
  std::map<sim::tarsk2b::SimTarsk2bChip::MemoryKey, std::uint16_t> memory;
  // Replays the translation into maps keyed like the chip's files. Assignment lets a later write
  // to the same place win, as it would in a register.
  for (const auto& written : event::tarskConfigurationToEvent(config)) {
    if (const auto* w = std::get_if<event::WriteRegisterValue>(&written)) {
      registers[{w->layer, w->type, w->index}] = static_cast<std::uint8_t>(w->data);
    } else if (const auto* m = std::get_if<event::WriteMemoryValue>(&written)) {
      // Only the low 9 bits of the data are expected to be kept in memory.
      memory[{m->dataSel, m->id, m->layer, m->type, m->address}] = m->data & 0x1FF;
    }
  }
  // Without this check an empty translation would match an untouched chip.
  ASSERT_FALSE(registers.empty());
  EXPECT_TRUE(eventually([&] { return chip().registerFile() == registers; }));
  EXPECT_EQ(chip().memoryFile(), memory);
}

TEST_F(Tarsk2bTestboardTest, AnInvalidConfigurationIsRefusedWithItsReportAndNothingReachesTheChip) {
  Tarsk2bTestboard board(info());
  TarskConfiguration config;
  // 3 is not among the allowed strides 1, 2, 4 and 8.
  config.cnnLayers[0].dimensions.stride.x = 3;
  try {
    board.getModel().applyConfiguration(config);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "Stride x must be in {1, 2, 4, 8}. Actual: 3\nLayer[0] is configured incorrectly \n");
  }
  // The marker again: once this second action arrives, words queued by the refused configuration
  // would have arrived too.
  board.getIoModule().resetLogic();
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 2; }));
  EXPECT_TRUE(chip().inputWords().empty());
}

TEST_F(Tarsk2bTestboardTest, RegisterReadsComeBackAsTheirValues) {
  Tarsk2bTestboard board(info());
  // Gives the register a known old value, so the answer to the read and the first answer to the
  // later write can both be checked as 0xA5.
  chip().presetRegister({3, 1, 7}, 0xA5);
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  ASSERT_TRUE(board.getModelSourceNode().addDestination(sink.getInputChannel()));

  // Read-back is switched on by the first write and off by the last, so the read between them gets
  // its answer. The last answer carries 0x40, the value that register held before the switch-off.
  std::vector<InputEvent> requests{
      event::WriteRegisterValue{12, 0, 14, 0x40}, event::ReadRegisterValue{3, 1, 7},
      event::WriteRegisterValue{3, 1, 7, 0x5A}, event::WriteRegisterValue{12, 0, 14, 0}};
  board.getModel().write(requests);
  // The switch on answers once, the read once, the write with the old and
  // the new value, the switch off once.
  const auto events = collect(sink, 5);
  EXPECT_EQ(events, (std::vector<OutputEvent>{
                        event::RegisterValue{12, 0, 14, 0x40}, event::RegisterValue{3, 1, 7, 0xA5},
                        event::RegisterValue{3, 1, 7, 0xA5}, event::RegisterValue{3, 1, 7, 0x5A},
                        event::RegisterValue{12, 0, 14, 0x40}}));
  EXPECT_FALSE(chip().readBackOn());
}

TEST_F(Tarsk2bTestboardTest, RouterEventsFromTheGraphComeBackAsSpikesInOrder) {
  Tarsk2bTestboard board(info());
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 1; }));
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  ASSERT_TRUE(board.getModelSourceNode().addDestination(sink.getInputChannel()));

  // More words than one packet holds, in several batches.
  std::vector<OutputEvent> expected;
  std::uint32_t stamp = 0;
  for (int batch = 0; batch < 4; ++batch) {
    auto events = std::make_shared<std::vector<InputEvent>>();
    for (std::uint8_t i = 0; i < 50; ++i) {
      const auto layer = static_cast<std::uint8_t>(i % 9);
      const auto feature = static_cast<std::uint16_t>(batch * 100 + i);
      events->push_back(event::RouterEvent{layer, feature, static_cast<std::uint8_t>(i % 64),
                                           static_cast<std::uint8_t>((i * 7) % 64)});
      // The chip is expected to stamp events 1, 2, 3 and so on across batches. For batch 2 and i =
      // 10 the spike is layer 1, feature 210, then 10 and 70 % 64 = 6, with stamp 2 * 50 + 11 =
      // 111.
      expected.push_back(event::Spike{layer, feature, static_cast<std::uint8_t>(i % 64),
                                      static_cast<std::uint8_t>((i * 7) % 64), ++stamp});
    }
    auto channel = vessa::detail::channelOf<std::shared_ptr<std::vector<InputEvent>>>(
                       board.getModel().getSinkNode().getInputChannel())
                       .lock();
    // Sent from the graph side, so a batch passes through the model's thread on its way to the
    // board.
    channel->send(events);
  }
  EXPECT_EQ(collect(sink, expected.size()), expected);
}

TEST_F(Tarsk2bTestboardTest, UnpluggingMidStreamEndsTheStreamAndTheNextCallFails) {
  Tarsk2bTestboard board(info());
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 1; }));
  std::vector<InputEvent> events(40, event::RouterEvent{1, 2, 3, 4});
  board.getModel().write(events);
  bus().unplug(*simBoard);
  // The loss is noticed by the running transfers, not by unplug() itself, so the calls below are
  // made only after the reader/writer has stopped.
  ASSERT_TRUE(eventually([&] { return !board.getReaderWriter().isRunning(); }));
  EXPECT_FALSE(board.getReaderWriter().getFailure().empty());
  try {
    board.setVddIo(2.5);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("Board Bus "), std::string::npos) << error.what();
  }
  EXPECT_THROW(board.getModel().write(events), std::runtime_error);
  EXPECT_THROW(board.getIoModule().resetAll(), std::runtime_error);
  // What was received is drained; then reads fail like every other call.
  const auto readFailsNamingTheBoard = [&] {
    try {
      board.getModel().read();
      return false;
    } catch (const std::runtime_error& error) {
      return std::string(error.what()).find("Board Bus ") != std::string::npos;
    }
  };
  EXPECT_TRUE(eventually(readFailsNamingTheBoard));
  // Called directly without polling, because the model's reads have just drained what was
  // received.
  EXPECT_THROW(board.getIoModule().read(), std::runtime_error);
  EXPECT_THROW(board.readWrite(), std::runtime_error);
}

TEST_F(Tarsk2bTestboardTest, AnEventTheEncoderRefusesDropsOnlyItselfFromAGraphBatch) {
  Tarsk2bTestboard board(info());
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 1; }));
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  ASSERT_TRUE(board.getModelSourceNode().addDestination(sink.getInputChannel()));
  auto channel = vessa::detail::channelOf<std::shared_ptr<std::vector<InputEvent>>>(
                     board.getModel().getSinkNode().getInputChannel())
                     .lock();
  // The refused event sits between two valid ones, so both the part before it and the part after
  // it have to survive.
  channel->send(std::make_shared<std::vector<InputEvent>>(std::vector<InputEvent>{
      event::RouterEvent{1, 7, 0, 1}, event::RouterEvent{0, 1500, 0, 0}, event::RouterEvent{2, 5, 3, 4}}));
  // The stamps 1 and 2 follow on directly, which shows that the chip saw no third event between
  // them.
  EXPECT_EQ(collect(sink, 2),
            (std::vector<OutputEvent>{event::Spike{1, 7, 0, 1, 1}, event::Spike{2, 5, 3, 4, 2}}));
}

TEST_F(Tarsk2bTestboardTest, TheDiscovererListsClaimableBoardsWithTheTarsk2bChipOnly) {
  // Two decoys: the same board type carrying a different chip, and a different product on the same
  // bus.
  auto otherChip = bus().plug(std::make_shared<SimTarsk2bTestboard>("OTHER", 7));
  auto otherProduct = bus().plug(std::make_shared<sim::usb::SimFx3Board>(8, "DEVKIT"));
  const tarsk2bTestboard::Tarsk2bTestboardDiscoverer discoverer;
  auto listed = discoverer.getDevices();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].serial_number, "T2BSIM01");
  EXPECT_EQ(listed[0].usb_bus_number, simBoard->busNumber());
  EXPECT_EQ(listed[0].usb_device_address, simBoard->address());
  EXPECT_EQ(listed[0].device_type_name, "Tarsk2bTestboard");
  EXPECT_EQ(listed[0].daughter_board_num, 1);
  {
    Tarsk2bTestboard board(listed[0]);
    // An open board is claimed and drops out of the list; leaving the scope destroys it, and it is
    // listed again.
    EXPECT_TRUE(discoverer.getDevices().empty());
  }
  EXPECT_EQ(discoverer.getDevices().size(), 1u);
}

TEST_F(Tarsk2bTestboardTest, ABoardThatCannotBeOpenedFailsAndLeavesNothingRunning) {
  device::DeviceInfo missing = info();
  // The one plugged board has another address, so nothing on the bus matches and the constructor
  // has to throw.
  missing.usb_device_address = 99;
  EXPECT_THROW(Tarsk2bTestboard board(missing), std::runtime_error);
}

TEST_F(Tarsk2bTestboardTest, ABoardGoneDuringPowerUpFailsTheConstructionAndStopsItsThreads) {
  // The board vanishes while the constructor is still setting it up. C++ does not run the
  // destructor of an object whose constructor threw, so stopping the threads cannot be left to the
  // destructor of the board itself.
  simBoard->unplugAtTransfer(1);
  try {
    Tarsk2bTestboard board(info());
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("Board Bus "), std::string::npos) << error.what();
  }
}

}  // namespace
