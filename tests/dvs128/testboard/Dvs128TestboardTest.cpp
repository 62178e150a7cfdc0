// The dvs128 test board, its chip module and the chip model against the
// simulated board on the simulated USB bus.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dvs128/testboard/Dvs128Testboard.h"
#include "graph/nodes/BasicSinkNode.h"
#include "graph/nodes/EventTypeFilterNode.h"
#include "graph/nodes/MemberSelectNode.h"
#include "sim/SimModules.h"
#include "sim/dvs128/SimDvs128Testboard.h"
#include "sim/tarsk2b/SimTarsk2bTestboard.h"
#include "sim/usb/SimBusTest.h"

namespace {

using dvs128::configuration::Dvs128Configuration;
using dvs128::event::InputEvent;
using dvs128::event::OutputEvent;
using dvs128Testboard::Dvs128Testboard;
using sim::dvs128::SimDvs128Testboard;
namespace event = dvs128::event;

// Each test gets its own simulated board, already plugged into the simulated bus, and opens the
// real Dvs128Testboard on it through info(). Configurations and events go in through the model.
// They are checked at the far end, in the state of the simulated chip, or on their way back,
// through the source node into a sink. Nothing written has necessarily arrived when the call
// returns, so the tests poll with eventually() before they compare.
class Dvs128TestboardTest : public sim::usb::SimBusTest {
 protected:
  // The base class is constructed first, so bus() is usable in this initializer, and info() has an
  // address to read as soon as a test body starts.
  Dvs128TestboardTest() : simBoard(bus().plug(std::make_shared<SimDvs128Testboard>())) {}

  device::DeviceInfo info() const {
    device::DeviceInfo description;
    description.usb_bus_number = simBoard->busNumber();
    description.usb_device_address = simBoard->address();
    description.device_type_name = dvs128Testboard::DVS128_TEST_BOARD_NAME;
    return description;
  }

  sim::dvs128::SimDvs128Chip& chip() { return simBoard->chip(); }

  // The outcome of the wait is ignored on purpose: if too few events come, the caller's comparison
  // fails and prints those that did. The result can also hold more than count, since a whole
  // buffer is appended at a time.
  std::vector<OutputEvent> collect(graph::nodes::BasicSinkNode<OutputEvent>& sink, std::size_t count) {
    std::vector<OutputEvent> events;
    eventually([&] {
      auto more = sink.getEventBuf();
      events.insert(events.end(), more.begin(), more.end());
      return events.size() >= count;
    });
    return events;
  }

  // Shared ownership keeps the simulated board valid for the test even after the bus has let go of
  // it.
  std::shared_ptr<SimDvs128Testboard> simBoard;
};

// The register images of the default configuration.
const std::map<std::uint8_t, std::uint8_t> DefaultRegisters{
    {0, 173},  {1, 2},  {16, 64}, {17, 0}, {18, 0},  {19, 127}, {20, 127}, {21, 19}, {22, 51}, {23, 51},
    {24, 130}, {25, 2}, {26, 2},  {27, 2}, {28, 64}, {32, 80},  {33, 80},  {34, 5},  {35, 0},  {36, 17}};

TEST_F(Dvs128TestboardTest, StartsTheChipInOrderWithTwoSettleWaits) {
  const auto start = std::chrono::steady_clock::now();
  Dvs128Testboard board(info());
  // Only a lower bound is checked, because a slow machine can lengthen the start but not shorten
  // the waits.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 2; }));
  EXPECT_EQ(chip().actions(), (std::vector<std::uint16_t>{1, 3}));
  EXPECT_EQ(chip().routes(), 1);
  EXPECT_EQ(chip().moduleRegisters(), (std::map<std::uint16_t, std::uint16_t>{{0, 15}}));

  // Route, configuration word, logic reset release, DVS reset release.
  std::vector<sim::SimPacket> module2;
  // Packets for other modules are skipped, so the count and the indexes below concern the chip's
  // module alone.
  for (const auto& packet : simBoard->fpga().receivedPackets()) {
    if (packet.moduleId == 2) module2.push_back(packet);
  }
  ASSERT_EQ(module2.size(), 4u);
  EXPECT_EQ(module2[0].format, sim::Route);
  EXPECT_EQ(module2[0].payload, (std::vector<std::uint8_t>{64, 0}));
  EXPECT_EQ(module2[1].format, sim::Config);
  // Two 16-bit words, low byte first: register 0, then value 15, which is the entry seen in
  // moduleRegisters() above.
  EXPECT_EQ(module2[1].payload, (std::vector<std::uint8_t>{0, 0, 15, 0}));
  EXPECT_EQ(module2[2].format, sim::Ev32);
  // The first release sends 1 and the second 3, so bit 0 stays set while bit 1 is added; sending 2
  // would take back the first release.
  EXPECT_EQ(sim::le16(module2[2].payload, 0), 1);
  EXPECT_EQ(sim::le16(module2[3].payload, 0), 3);
}

TEST_F(Dvs128TestboardTest, AConfigurationSetsTheChipsRegisters) {
  Dvs128Testboard board(info());
  board.getModel().applyConfiguration(Dvs128Configuration{});
  ASSERT_TRUE(eventually([&] { return chip().registerFile().size() == 20; }));
  EXPECT_EQ(chip().registerFile(), DefaultRegisters);

  Dvs128Configuration config;
  config.dvsLayer.destination = 5;
  config.dvsFilter.threashold = 0x1234;
  board.getModel().applyConfiguration(config);
  // The threshold spans two registers: 0x1234 puts 0x12 in 35 and 0x34 in 34. Register 35 is 0 by
  // default, so 0x12 can only come from the second configuration. Registers 0 and 34 are then read
  // without another wait, which relies on their writes having arrived by then.
  ASSERT_TRUE(eventually([&] { return chip().registerFile().at(35) == 0x12; }));
  // The default 173 is 0xAD; destination 5 replaces the low four bits, 13, and leaves the upper
  // 0xA alone.
  EXPECT_EQ(chip().registerFile().at(0), 0xA5);
  EXPECT_EQ(chip().registerFile().at(34), 0x34);
}

TEST_F(Dvs128TestboardTest, AnInvalidConfigurationNeverReachesTheChip) {
  Dvs128Testboard board(info());
  Dvs128Configuration config;
  config.dvsFilter.filterSize.x = 8;
  EXPECT_THROW(board.getModel().applyConfiguration(config), std::runtime_error);
  board.getModel().applyConfiguration(Dvs128Configuration{});
  // The valid configuration accounts for 20 words, one per register, so words from the refused one
  // would come on top of them.
  ASSERT_TRUE(eventually([&] { return chip().inputWordCount() == 20; }));
  EXPECT_EQ(chip().registerFile(), DefaultRegisters);
}

TEST_F(Dvs128TestboardTest, InputEventsComeBackThroughTheSourceNode) {
  Dvs128Testboard board(info());
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  ASSERT_TRUE(board.getModelSourceNode().addDestination(sink.getInputChannel()));
  board.getModel().applyConfiguration(Dvs128Configuration{});
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 2 && chip().registerFile().size() == 20; }));

  // Seven inputs give four outputs. Pixel (1, 1) is killed before its reset and stays silent, and
  // writes give no reply. One filter read returns two events, the current 301 and the previous
  // 300. Register 34 reads 5, its default.
  std::vector<InputEvent> input{event::KillSensorPixel{1, 1},       event::ResetSensorPixel{1, 1},
                                event::ResetSensorPixel{5, 7},      event::WriteFilterValue{300, 9, 8},
                                event::WriteFilterValue{301, 9, 8}, event::ReadFilterValue{9, 8},
                                event::ReadRegisterValue{34}};
  board.getModel().write(input);
  const auto events = collect(sink, 4);
  EXPECT_EQ(events, (std::vector<OutputEvent>{
                        event::DvsEvent{13, true, 5, 7, 1}, event::FilterValueCurrent{301, 9, 8},
                        event::FilterValuePrevious{300, 9, 8}, event::RegisterValue{34, 5}}));
}

// The dvs128 filters are wired by hand, source node to member select to type
// filter to sink, and their steps are run here as a graph would run them.
TEST_F(Dvs128TestboardTest, TheMemberSelectAndTypeFilterSortTheBoardsOutput) {
  Dvs128Testboard board(info());
  graph::nodes::MemberSelectNode<OutputEvent> select;
  graph::nodes::EventTypeFilterNode<OutputEvent> types;
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  ASSERT_TRUE(board.getModelSourceNode().addDestination(select.getInputChannel()));
  ASSERT_TRUE(select.connectTo(types));
  ASSERT_TRUE(types.connectTo(sink));
  select.setWhiteList({7}, "x");
  types.setDesiredType("dvs128::event::DvsEvent");
  board.getModel().applyConfiguration(Dvs128Configuration{});
  ASSERT_TRUE(eventually([&] { return chip().registerFile().size() == 20; }));

  // Only sensor events of column 7 pass; a killed pixel does not fire.
  std::vector<InputEvent> input{event::KillSensorPixel{1, 7},       event::ResetSensorPixel{1, 7},
                                event::ResetSensorPixel{2, 7},      event::ResetSensorPixel{3, 6},
                                event::WriteFilterValue{300, 4, 7}, event::ReadFilterValue{4, 7},
                                event::ReadRegisterValue{7},        event::ResetSensorPixel{127, 7}};
  board.getModel().write(input);
  std::vector<OutputEvent> events;
  // No graph runs these nodes, so each poll must step them itself, upstream first, for an event to
  // get from source to sink in one pass.
  ASSERT_TRUE(eventually([&] {
    select.apply();
    types.apply();
    auto more = sink.getEventBuf();
    events.insert(events.end(), more.begin(), more.end());
    return events.size() >= 2;
  }));
  // The last field counts the events fired: (2, 7) gets 1, the filtered-out (3, 6) gets 2 and
  // (127, 7) gets 3. The killed pixel uses up no number.
  EXPECT_EQ(events, (std::vector<OutputEvent>{event::DvsEvent{13, true, 2, 7, 1},
                                              event::DvsEvent{13, true, 127, 7, 3}}));

  // Filter values of row 4, the earlier counter only.
  select.setWhiteList({4}, "y");
  // The first batch's read of (4, 7) would also pass these settings, but it was requested before
  // the reset of (127, 7), whose event the loop above waited for.
  types.setDesiredType("dvs128::event::FilterValuePrevious");
  input = {event::WriteFilterValue{10, 4, 1}, event::WriteFilterValue{11, 4, 1},
           event::WriteFilterValue{12, 5, 1}, event::ReadFilterValue{5, 1},
           event::ReadFilterValue{4, 1},      event::ResetSensorPixel{4, 1}};
  board.getModel().write(input);
  events.clear();
  ASSERT_TRUE(eventually([&] {
    select.apply();
    types.apply();
    auto more = sink.getEventBuf();
    events.insert(events.end(), more.begin(), more.end());
    return !events.empty();
  }));
  // The select node drops the values of row 5. The current value 11 and the sensor event of (4, 1)
  // pass it, and the type filter then drops them, leaving the previous value 10.
  EXPECT_EQ(events, (std::vector<OutputEvent>{event::FilterValuePrevious{10, 4, 1}}));
}

TEST_F(Dvs128TestboardTest, DiscoveryListsOnlyUnopenedBoardsOfChipSet7) {
  // A board of another type gives the discoverer something to leave out.
  bus().plug(std::make_shared<sim::tarsk2b::SimTarsk2bTestboard>("T2B"));
  const dvs128Testboard::Dvs128TestboardDiscoverer discoverer;
  const auto found = discoverer.getDevices();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].serial_number, "DVSSIM01");
  EXPECT_EQ(found[0].device_type_name, "Dvs128Testboard");
  EXPECT_EQ(found[0].daughter_board_num, 1);
  EXPECT_EQ(found[0].usb_device_address, simBoard->address());

  // The named object keeps the board open during the next check; it is still plugged in, yet no
  // longer listed.
  Dvs128Testboard board(info());
  EXPECT_TRUE(discoverer.getDevices().empty());
}

TEST_F(Dvs128TestboardTest, AnUnpluggedBoardDoesNotOpen) {
  // Taken before the unplugging, so that it describes a place on the bus where a board really was.
  const auto description = info();
  bus().unplug(*simBoard);
  try {
    Dvs128Testboard board(description);
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Device not found");
  }
}

TEST_F(Dvs128TestboardTest, AStoppedReaderWriterKeepsTheBacklogUntilStarted) {
  Dvs128Testboard board(info());
  // The start-up packets must be through first, so that the write below is the only thing held
  // back.
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 2; }));
  board.stopReaderWriter();
  board.getIoModule().writeConfig(7, 8);
  // Absence cannot be polled for, so the test gives a wrongly sent packet a fixed time to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(chip().moduleRegisters().count(7), 0u);
  board.startReaderWriter();
  EXPECT_TRUE(eventually([&] { return chip().moduleRegisters().count(7) == 1; }));
  // The board is destroyed with its reader/writer already stopped, unlike in the other tests.
  board.stopReaderWriter();
}

}  // namespace
