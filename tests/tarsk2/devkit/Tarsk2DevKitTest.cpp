// The tarsk2 dev kit (mother board, daughter board, chip module and model)
// against the simulated kit on the simulated USB bus.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "graph/nodes/BasicSinkNode.h"
#include "sim/tarsk2/SimTarsk2DevKit.h"
#include "sim/usb/SimBusTest.h"
#include "support/RailEnds.h"
#include "tarsk2/devkit/Tarsk2DaughterBoard.h"

namespace {

using sim::tarsk2::SimTarsk2DevKit;
using sim::tarsk2b::SimTarsk2bChip;
using tarsk2::Tarsk2DaughterBoard;
using tarsk2::Tarsk2DevKit;
using tarsk2::configuration::TarskConfiguration;
using tarsk2::event::InputEvent;
using tarsk2::event::OutputEvent;
namespace event = tarsk2::event;

// Plugs a simulated kit into the simulated bus before each test. The tests then open it with a
// real Tarsk2DevKit and look at what reached the simulated chip, DAC and FPGA. Commands take
// effect some time after the call returns, so results are awaited with eventually and not read at
// once.
class Tarsk2DevKitTest : public sim::usb::SimBusTest {
 protected:
  Tarsk2DevKitTest() : simKit(bus().plug(std::make_shared<SimTarsk2DevKit>())) {}

  // Describes the plugged kit the way discovery would. Bus number and address are asked of the
  // simulated kit, so the description still fits when another device is on the bus.
  device::DeviceInfo info() const {
    device::DeviceInfo description;
    description.usb_bus_number = simKit->busNumber();
    description.usb_device_address = simKit->address();
    description.device_type_name = tarsk2::TARSK2_BOARD_NAME;
    description.daughter_board_num = 1;
    return description;
  }

  SimTarsk2bChip& chip() { return simKit->chip(); }

  // Output of the model's source node, gathered until `count` events came.
  std::vector<OutputEvent> collect(graph::nodes::BasicSinkNode<OutputEvent>& sink, std::size_t count) {
    // The events may arrive in several batches, so each one is appended. If they do not all come
    // in time, the shorter list is returned and the caller's comparison fails. A last batch may
    // also bring more than count.
    std::vector<OutputEvent> events;
    eventually([&] {
      auto more = sink.getEventBuf();
      events.insert(events.end(), more.begin(), more.end());
      return events.size() >= count;
    });
    return events;
  }

  // Kept by the fixture so that a test can preset and inspect the device while the driver talks to
  // it over the bus.
  std::shared_ptr<SimTarsk2DevKit> simKit;
};

TEST_F(Tarsk2DevKitTest, PowerUpSetsTheRailsAndClocksAndResetsTheChip) {
  Tarsk2DevKit kit(info());
  // Opening the kit resets the chip once. The checks below read their state without waiting, so
  // this wait has to come first.
  ASSERT_TRUE(eventually([&] { return chip().actions() == std::vector<std::uint16_t>{0}; }));
  EXPECT_EQ(chip().routes(), 1);
  EXPECT_EQ(chip().moduleRegisters(), (std::map<std::uint16_t, std::uint16_t>{{1, 31}, {50, 1}}));
  EXPECT_TRUE(simKit->dac().internalReference());
  const auto outputs = simKit->dac().outputs();
  // The codes of DAC channels 0 to 4 as power-up leaves them. Channel 0, the IO rail in the rail
  // cases below, is at code 0.
  EXPECT_EQ((std::vector<int>{outputs[0], outputs[1], outputs[2], outputs[3], outputs[4]}),
            (std::vector<int>{0, 451, 32, 901, 2028}));
  // The chip's route, the I2C master's route, the DAC's internal reference
  // and power control 16 go out first, in this order.
  const auto packets = simKit->fpga().receivedPackets();
  // An ASSERT, because the lines below index the first four packets and would read past the end of
  // a shorter list.
  ASSERT_GE(packets.size(), 4u);
  EXPECT_EQ(packets[0].moduleId, 2);
  EXPECT_EQ(packets[0].format, sim::Route);
  EXPECT_EQ(packets[0].payload, (std::vector<std::uint8_t>{64, 0}));
  EXPECT_EQ(packets[1].moduleId, 1);
  EXPECT_EQ(packets[1].format, sim::Route);
  EXPECT_EQ(packets[2].moduleId, 1);
  EXPECT_EQ(packets[3].moduleId, 2);
  // As 16-bit words with the low byte first, the payload is 1 and 16.
  EXPECT_EQ(packets[3].payload, (std::vector<std::uint8_t>{1, 0, 16, 0}));
  EXPECT_EQ(ruvex::registeredName<Tarsk2DevKit>(), "motherBoard::MotherBoard_tarsk2_tarsk2_daughter_board");
  EXPECT_EQ(kit.getDaughterBoard(0).getIndex(), 0);
  // The kit has one daughter board, so index 0 is the only one accepted.
  EXPECT_THROW(kit.getDaughterBoard(1), std::runtime_error);
}

// One rail: the setter as a pointer to member, the voltage given to it, and the DAC channel and
// code that must result.
struct RailCase {
  const char* name;
  void (Tarsk2DaughterBoard::*setter)(double);
  double volts;
  int channel;
  int code;
};

// The fixture already brings testing::Test as a base, so the parameter comes in through
// WithParamInterface. TestWithParam would add a second Test base.
class Tarsk2Rail : public Tarsk2DevKitTest, public testing::WithParamInterface<RailCase> {};

TEST_P(Tarsk2Rail, VoltageBecomesTheChannelCode) {
  Tarsk2DevKit kit(info());
  (kit.getDaughterBoard(0).*GetParam().setter)(GetParam().volts);
  EXPECT_TRUE(eventually([&] { return simKit->dac().outputs()[GetParam().channel] == GetParam().code; }));
}

// The channel numbers are io 0, ram 1, logic 2 and pixel analog 4. The pixel digital rail has no
// case here, but its limits are tested with the other rails below. A code of 0 is a real setting:
// 1.3 on the logic rail gives it.
INSTANTIATE_TEST_SUITE_P(Tarsk2, Tarsk2Rail,
                         testing::Values(RailCase{"Io", &Tarsk2DaughterBoard::setVddIo, 2.5, 0, 468},
                                         RailCase{"Ram", &Tarsk2DaughterBoard::setVddRam, 1.2, 1, 451},
                                         RailCase{"Logic", &Tarsk2DaughterBoard::setVddLogic, 1.3, 2, 0},
                                         RailCase{"PixelAnalog", &Tarsk2DaughterBoard::setVddPixelAnalog,
                                                  0.85, 4, 2028}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tarsk2DevKitTest, EveryRailTakesBothEndsAndRefusesTheVoltagePastEach) {
  Tarsk2DevKit kit(info());
  auto& board = kit.getDaughterBoard(0);
  // The setters are listed in the order of their DAC channels, starting with io at 0, and the last
  // argument lets the helper read back a channel by its number.
  testsupport::expectRailEnds<Tarsk2DaughterBoard>(
      board,
      {&Tarsk2DaughterBoard::setVddIo, &Tarsk2DaughterBoard::setVddRam, &Tarsk2DaughterBoard::setVddLogic,
       &Tarsk2DaughterBoard::setVddPixelDigital, &Tarsk2DaughterBoard::setVddPixelAnalog},
      [&](int channel) { return simKit->dac().outputs()[channel]; });
}

TEST_F(Tarsk2DevKitTest, ValuesTheHardwareCannotTakeAreRefusedBeforeAnythingIsSent) {
  Tarsk2DevKit kit(info());
  // Power-up must be over before packets are counted, or its late packets would be taken for ones
  // sent by the refused calls.
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 1; }));
  auto& board = kit.getDaughterBoard(0);
  const auto before = simKit->fpga().receivedPacketCount();
  // A code outside 0 to 4095 would drive the rail to another voltage.
  EXPECT_THROW(board.setVddIo(2.7), std::invalid_argument);
  EXPECT_THROW(board.setVddLogic(0.3), std::invalid_argument);
  // NaN compares false with everything, so a check that only asks whether the value is below or
  // above the limits would let it through.
  EXPECT_THROW(board.setVddPixelDigital(std::nan("")), std::invalid_argument);
  auto& module = board.getIoModule();
  EXPECT_THROW(module.setAverageClkRate(0), std::invalid_argument);
  EXPECT_THROW(module.setBiasClkRate(-5), std::invalid_argument);
  EXPECT_THROW(module.setTimestamperTimeUnit(std::nan("")), std::invalid_argument);
  // Finite and positive, but too long. At the 50,000 ticks per 0.001 that the register test below
  // shows, 100.0 needs 5,000,000,000 ticks, more than two 16-bit registers can hold.
  EXPECT_THROW(module.setTimestamperTimeUnit(100.0), std::invalid_argument);
  module.resetLogic();  // a marker: everything before it was refused
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 2; }));
  // The marker accounts for exactly one packet, so none of the refused calls sent even a part of
  // its command.
  EXPECT_EQ(simKit->fpga().receivedPacketCount(), before + 1);
}

// The values fit a 50 MHz base. A rate of 1,000,000 gives 50,000,000 / (2 * 1,000,000) - 1 = 24, a
// rate of 25,000,000 gives 0, and a time unit of 0.001 gives 50,000 - 1 = 49999.
TEST_F(Tarsk2DevKitTest, ClockAndTimestamperRegisters) {
  Tarsk2DevKit kit(info());
  auto& module = kit.getDaughterBoard(0).getIoModule();
  module.setAverageClkRate(1'000'000);
  module.setBiasClkRate(25'000'000);
  module.setTimestamperTimeUnit(0.001);
  // The whole map is compared, so the entries 1 and 50 left by power-up must be listed too, and a
  // write to any other register would fail the test.
  const std::map<std::uint16_t, std::uint16_t> expected{{1, 31}, {16, 0}, {17, 24}, {32, 0},
                                                        {33, 0}, {50, 1}, {80, 0},  {81, 49999}};
  EXPECT_TRUE(eventually([&] { return chip().moduleRegisters() == expected; }));
}

TEST_F(Tarsk2DevKitTest, ReadPowerGivesCurrentAndPowerOfEachMeasuredRail) {
  // The inputs are set before the kit is opened, so the first measurement already sees them.
  simKit->ioAdc().setSingleEndedInput(0, 32768);
  simKit->coreAdc().setSingleEndedInput(1, 32768);
  Tarsk2DevKit kit(info());
  auto& board = kit.getDaughterBoard(0);
  board.initAdc();
  board.measureIoPower();
  board.measureLogicPower();
  std::vector<plexa::modules::events::Measurement> measurements;
  // Measurements come in over time, so they are gathered across calls until there are four: a
  // current and a power for each of the two rails asked for.
  ASSERT_TRUE(eventually([&] {
    auto more = board.readPower();
    measurements.insert(measurements.end(), more.begin(), more.end());
    return measurements.size() >= 4;
  }));
  ASSERT_EQ(measurements.size(), 4u);
  using plexa::modules::events::CurrentMeasurement;
  using plexa::modules::events::PowerMeasurement;
  // The order is part of the check: current, then power, with the rails in the order they were
  // requested. std::get throws if the other kind is in that place.
  const auto& ioCurrent = std::get<CurrentMeasurement>(measurements[0]);
  const auto& ioPower = std::get<PowerMeasurement>(measurements[1]);
  const auto& logicCurrent = std::get<CurrentMeasurement>(measurements[2]);
  const auto& logicPower = std::get<PowerMeasurement>(measurements[3]);
  EXPECT_EQ(ioCurrent.channel, 0);
  EXPECT_NEAR(ioCurrent.value, 0.0008, 1e-12);
  // The power is the current times the rail's voltage: 0.0008 * 2.5 = 0.002.
  EXPECT_NEAR(ioPower.value, 0.002, 1e-12);
  // The channel names the rail and not the ADC input: the logic rail was fed through input 1 of
  // the core ADC but reports channel 2.
  EXPECT_EQ(logicCurrent.channel, 2);
  EXPECT_NEAR(logicCurrent.value, 0.08, 1e-12);
  EXPECT_NEAR(logicPower.value, 0.10344, 1e-12);
  // Measurements already handed out are not given again.
  EXPECT_TRUE(board.readPower().empty());
}

// The chip's register file after the default configuration: every CNN layer's
// kernel, bias and neuron registers, the readout, the input interface and the
// sensor layer, from the register tables.
std::map<SimTarsk2bChip::RegisterKey, std::uint8_t> defaultRegisters() {
  // Keys are layer, a second number that picks the group (2 kernel, 3 bias, 0 neuron) and the
  // register index. The size comes to 9 * (9 + 6 + 14) = 261 for the CNN layers, plus 16 readout,
  // 2 input interface and 15 sensor registers, 294 in all.
  std::map<SimTarsk2bChip::RegisterKey, std::uint8_t> registers;
  const std::vector<std::uint8_t> kernel{0, 0, 0, 0, 0, 0, 0x40, 0x50, 0x40};
  const std::vector<std::uint8_t> bias{0, 0, 0, 0x80, 0x41, 0x04};
  const std::vector<std::uint8_t> neuron{0, 0, 0, 0, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x41, 0x40};
  for (std::uint8_t layer = 0; layer < 9; ++layer) {
    for (std::uint8_t i = 0; i < kernel.size(); ++i) registers[{layer, 2, i}] = kernel[i];
    for (std::uint8_t i = 0; i < bias.size(); ++i) registers[{layer, 3, i}] = bias[i];
    for (std::uint8_t i = 0; i < neuron.size(); ++i) registers[{layer, 0, i}] = neuron[i];
    // Neuron register 4 is the one that differs between layers: it has the layer number in its
    // upper four bits, so layer 8 gives 0x80. This has to follow the loop, which puts the table's
    // placeholder there.
    registers[{layer, 0, 4}] = static_cast<std::uint8_t>(layer << 4);
  }
  const std::vector<std::uint8_t> readout{0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF,
                                          0xF3, 0x3C, 0xCF, 0xF3, 0,    0,    2,    16};
  for (std::uint8_t i = 0; i < readout.size(); ++i) registers[{12, 0, i}] = readout[i];
  registers[{13, 0, 0}] = 0x18;
  registers[{13, 0, 1}] = 0x58;
  // Index 10 is missing on purpose: the translator writes no such register for this family, and
  // since whole maps are compared, an entry for it would fail the test.
  const std::map<std::uint8_t, std::uint8_t> sensor{
      {0, 0x04}, {1, 0x00}, {2, 0x00},  {3, 0xFE},  {4, 0xFE},  {5, 0x00},  {6, 0xA9}, {7, 0x00},
      {8, 0xA0}, {9, 0x1E}, {11, 0xFC}, {12, 0x9C}, {13, 0x1C}, {14, 0x1C}, {15, 0x20}};
  for (const auto& [index, value] : sensor) registers[{15, 0, index}] = value;
  return registers;
}

TEST_F(Tarsk2DevKitTest, DefaultConfigurationLandsInTheChipsRegisters) {
  Tarsk2DevKit kit(info());
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 1; }));
  kit.getDaughterBoard(0).getModel().applyConfiguration(TarskConfiguration{});
  const auto expected = defaultRegisters();
  // Guards the expected table itself, where a duplicate key would silently overwrite an entry and
  // leave the map too small.
  ASSERT_EQ(expected.size(), 294u);
  // Compares the complete register file, so a register too many fails as surely as a missing or
  // wrong one.
  EXPECT_TRUE(eventually([&] { return chip().registerFile() == expected; }));
  // One weight, bias and neuron-state write per layer, each at address 0.
  EXPECT_EQ(chip().weightMemory().size(), 9u);
  EXPECT_EQ(chip().biasMemory().size(), 9u);
  EXPECT_EQ(chip().neuronMemory().size(), 9u);
}

TEST_F(Tarsk2DevKitTest, AnInvalidConfigurationIsRefusedWithItsReportAndNothingReachesTheChip) {
  Tarsk2DevKit kit(info());
  auto& board = kit.getDaughterBoard(0);
  TarskConfiguration config;
  // The stride must be 1, 2, 4 or 8, so 3 is refused although it lies inside that range.
  config.cnn_layers[0].dimensions.stride.x = 3;
  try {
    board.getModel().applyConfiguration(config);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(),
                 "Stride x must be in {1, 2, 4, 8}. Actual: 3\nLayer[0] is configured incorrectly \n");
  }
  // The reset serves as a marker. Once it shows as the second action, after the one from power-up,
  // anything sent before it would have arrived too, and the word count of zero can be trusted to
  // be final.
  board.getIoModule().resetLogic();
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 2; }));
  EXPECT_EQ(chip().inputWordCount(), 0u);
}

TEST_F(Tarsk2DevKitTest, RouterEventsFromTheGraphComeBackAsSpikes) {
  Tarsk2DevKit kit(info());
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 1; }));
  auto& board = kit.getDaughterBoard(0);
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  // The sink is attached before anything is sent, so that the first spikes already have a
  // destination.
  ASSERT_TRUE(board.getModelSourceNode().addDestination(sink.getInputChannel()));
  std::vector<OutputEvent> expected;
  auto events = std::make_shared<std::vector<InputEvent>>();
  for (std::uint8_t i = 0; i < 100; ++i) {
    // Runs through layers 0 to 8 again and again, so neighbouring events always differ in layer
    // and each needs its own pointer.
    const auto layer = static_cast<std::uint8_t>(i % 9);
    events->push_back(
        event::RouterEvent{layer, static_cast<std::uint16_t>(i), static_cast<std::uint8_t>(i % 64), 5});
    // The spike repeats layer, feature, y and x of its router event. The simulated chip stamps the
    // spikes 1 to 100 in order of arrival, so a lost or swapped event shows in the timestamps as
    // well.
    expected.push_back(
        event::Spike{layer, i, static_cast<std::uint8_t>(i % 64), 5, static_cast<std::uint32_t>(i + 1)});
  }
  // Gets at the channel behind the sink node's input, so the events enter through the graph and
  // not through the model's write. The channel is held weakly and must be locked before use.
  auto channel = vessa::detail::channelOf<std::shared_ptr<std::vector<InputEvent>>>(
                     board.getModel().getSinkNode().getInputChannel())
                     .lock();
  channel->send(events);
  EXPECT_EQ(collect(sink, expected.size()), expected);
}

TEST_F(Tarsk2DevKitTest, RegisterReadsComeBackAsTheirValuesAndTheRunEndIsNoAccess) {
  Tarsk2DevKit kit(info());
  auto& board = kit.getDaughterBoard(0);
  // Sets the value directly in the chip, so the 0xA5 that comes back can only have been read from
  // there.
  chip().presetRegister({3, 1, 7}, 0xA5);
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  ASSERT_TRUE(board.getModelSourceNode().addDestination(sink.getInputChannel()));
  // The order matters: the read stands between a write of 0x40 and a write of 0 to the same
  // register, and after the second one the chip's read-back is off.
  std::vector<InputEvent> requests{event::WriteRegisterValue{12, 0, 14, 0x40},
                                   event::ReadRegisterValue{3, 1, 7},
                                   event::WriteRegisterValue{12, 0, 14, 0}};
  board.getModel().write(requests);
  const auto events = collect(sink, 3);
  // The writes produce events as well as the read. The last write carries 0, yet the event it
  // brings still holds 0x40.
  EXPECT_EQ(events, (std::vector<OutputEvent>{event::RegisterValue{12, 0, 14, 0x40},
                                              event::RegisterValue{3, 1, 7, 0xA5},
                                              event::RegisterValue{12, 0, 14, 0x40}}));
  EXPECT_FALSE(chip().readBackOn());
  // The enable-clear words were no register accesses.
  EXPECT_EQ(chip().registerFile().count({0, 0, 0}), 0u);
}

TEST_F(Tarsk2DevKitTest, DiscoveryListsTheKitByItsChipSetId) {
  // A second kit with another chip set id shares the bus, so the single result below shows that
  // discovery selects by that id.
  bus().plug(std::make_shared<SimTarsk2DevKit>("OTHER001", 8));
  const auto found = tarsk2::Tarsk2Discoverer().getDevices();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].device_type_name, "Tarsk2DevKit");
  EXPECT_EQ(found[0].daughter_board_num, 1);
  EXPECT_EQ(found[0].usb_device_address, simKit->address());
  // The description found is enough to open the kit as it stands, without the hand-made one from
  // info().
  Tarsk2DevKit kit(found[0]);
  EXPECT_EQ(kit.daughterBoardCount(), 1u);
  // An opened kit can no longer be claimed, so it is not listed.
  EXPECT_TRUE(tarsk2::Tarsk2Discoverer().getDevices().empty());
}

}  // namespace
