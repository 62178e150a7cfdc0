// The tarsk dev kit (board wrapper, reader/writer, chip module and model)
// against the simulated kit on the simulated USB bus.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "graph/nodes/BasicSinkNode.h"
#include "sim/tarsk/SimTarskDevKits.h"
#include "sim/usb/SimBusTest.h"
#include "tarsk/devkit/TarskDevKit.h"
#include "usb/LibUSBDevice.h"

namespace {

using sim::tarsk::SimTarskChip;
using sim::tarsk::SimTarskDevKit;
using tarsk::configuration::TarskConfiguration;
using tarsk::event::InputEvent;
using tarsk::event::OutputEvent;
using tarskDevKit::TarskDevKit;
namespace event = tarsk::event;

class TarskDevKitTest : public sim::usb::SimBusTest {
 protected:
  // The kit is plugged in before a test body runs, so open() finds it on the bus by number and
  // address.
  TarskDevKitTest() : simKit(bus().plug(std::make_shared<SimTarskDevKit>())) {}

  // The same bus number and address go into the device info and the USB handle, so both mean the
  // kit the fixture plugged in. The type name given here turns up in the kit's error messages, and
  // described() has to repeat it.
  std::unique_ptr<TarskDevKit> open() {
    device::DeviceInfo info;
    info.usb_bus_number = simKit->busNumber();
    info.usb_device_address = simKit->address();
    info.device_type_name = "TarskDevKit";
    return std::make_unique<TarskDevKit>(
        info, std::make_unique<kordel::KordelDevice>(
                  std::make_unique<usb::LibUSBDevice>(simKit->busNumber(), simKit->address())));
  }

  SimTarskChip& chip() { return simKit->chip(); }

  // How the kit's errors name it: by bus, device and type name.
  std::string described() const {
    // On bus 1 with address 4 this gives "Bus 1 Device 4 TarskDevKit". Two of the unplugging tests
    // compare whole messages, so order and spacing matter.
    return "Bus " + std::to_string(simKit->busNumber()) + " Device " + std::to_string(simKit->address()) +
           " TarskDevKit";
  }

  // Gathers what the sink receives over several polls, because the answers may arrive in pieces.
  // The outcome of the wait is not reported: if too few events come, the short list is returned
  // and the caller's comparison fails showing what did arrive. A poll may also bring more than
  // count, and the surplus is kept.
  std::vector<OutputEvent> collect(graph::nodes::BasicSinkNode<OutputEvent>& sink, std::size_t count) {
    std::vector<OutputEvent> events;
    eventually([&] {
      auto more = sink.getEventBuf();
      events.insert(events.end(), more.begin(), more.end());
      return events.size() >= count;
    });
    return events;
  }

  // Feeds the kit through the model's sink node, as a graph would, and hands over the events as
  // one batch. Grouping by kind works on a batch, so tests that depend on it pass their events in
  // one call.
  static void send(TarskDevKit& kit, std::vector<InputEvent> events) {
    auto channel = vessa::detail::channelOf<std::shared_ptr<std::vector<InputEvent>>>(
                       kit.getModel().getSinkNode().getInputChannel())
                       .lock();
    channel->send(std::make_shared<std::vector<InputEvent>>(std::move(events)));
  }

  // Held by the fixture too, so the simulated kit can still be asked for its address after a test
  // has unplugged it.
  std::shared_ptr<SimTarskDevKit> simKit;
};

TEST_F(TarskDevKitTest, BringUpSendsTheRoutesThenTheChipsStartSequence) {
  const auto kit = open();
  // These two actions, deassertReset (5) and resetRegisters (2), end the start sequence. Once they
  // have arrived the earlier packets have too, so the packet list below can be read without
  // waiting again.
  ASSERT_TRUE(eventually([&] { return chip().actions() == std::vector<std::uint16_t>{5, 2}; }));
  std::vector<std::pair<int, int>> routes;  // module, format
  std::vector<sim::SimPacket> chipPackets;
  for (const auto& packet : simKit->fpga().receivedPackets()) {
    if (packet.format == sim::Route) routes.emplace_back(packet.moduleId, packet.format);
    if (packet.moduleId == 2) chipPackets.push_back(packet);
  }
  // The chip's module 2 gets its route first, ahead of modules 1, 3 and 4.
  EXPECT_EQ(routes, (std::vector<std::pair<int, int>>{
                        {2, sim::Route}, {1, sim::Route}, {3, sim::Route}, {4, sim::Route}}));
  EXPECT_EQ(chip().routeWords(), std::vector<std::uint16_t>{0x40});
  // Order counts here: register 9 is written twice, first 31 and then 0, before register 2 gets
  // 15.
  EXPECT_EQ(chip().configWrites(),
            (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{9, 31}, {9, 0}, {2, 15}}));
  // One route, three configuration writes and two actions make six, which puts the actions at
  // indexes 4 and 5, behind the configuration.
  ASSERT_EQ(chipPackets.size(), 6u);
  EXPECT_EQ(chipPackets[4].format, sim::Ev32);
  EXPECT_EQ(chipPackets[4].payload, (std::vector<std::uint8_t>{5, 0}));
  EXPECT_EQ(chipPackets[5].payload, (std::vector<std::uint8_t>{2, 0}));
}

TEST_F(TarskDevKitTest, DefaultConfigurationLandsInTheChipsRegisters) {
  const auto kit = open();
  // The configuration reaches the chip through the stream, so the test waits for totals before it
  // looks at values: 9 * 31 + 16 + 3 + 12 is 310 registers, and 9 * 3 is 27 words.
  kit->getModel().applyConfiguration(TarskConfiguration{});
  // Nine layers of 31 registers, the readout core's 16, the input
  // interface's 3 and the DVS core's 12.
  ASSERT_TRUE(eventually([&] { return chip().registerFile().size() == 310; }));
  // One weight, one bias and one neuron state per layer.
  EXPECT_TRUE(eventually([&] { return chip().inputInterfaceWordCount() == 27; }));
  // A copy taken after the wait, so the checks below all look at the same state.
  const auto registers = chip().registerFile();
  // Keys are the core and the register index. Layers 0, 3 and 8 are sampled, and register 36
  // differs between them: 0x00, 0x30 and 0x80.
  const std::map<std::pair<std::uint8_t, std::uint16_t>, std::uint16_t> expected{
      {{3, 0}, 0x00},   {{3, 1}, 0x00},  {{3, 2}, 0x00},  {{3, 3}, 0x00},  {{3, 4}, 0x00},  {{3, 5}, 0x00},
      {{3, 6}, 0x20},   {{3, 7}, 0x50},  {{3, 19}, 0x40}, {{3, 20}, 0x41}, {{3, 36}, 0x30}, {{3, 43}, 0x41},
      {{0, 36}, 0x00},  {{8, 36}, 0x80}, {{14, 0}, 0x04}, {{14, 3}, 0xFE}, {{14, 4}, 0xFE}, {{14, 6}, 0xA9},
      {{14, 7}, 0x40},  {{14, 9}, 0x10}, {{12, 0}, 0x3C}, {{12, 1}, 0xCF}, {{12, 2}, 0xF3}, {{12, 9}, 0x3C},
      {{12, 10}, 0xCF}, {{12, 11}, 0xF3}};
  for (const auto& [key, value] : expected) {
    // The key is asserted first because at() would throw on a missing one and hide which register
    // it was. The core is cast to int since a std::uint8_t would be printed as a character.
    ASSERT_TRUE(registers.count(key)) << int(key.first) << "/" << key.second;
    EXPECT_EQ(registers.at(key), value) << int(key.first) << "/" << key.second;
  }
  // No layer core has registers 10-15 or 22-31.
  for (std::uint8_t layer = 0; layer < 9; ++layer) {
    // The first and last index of each gap stand for the whole of it.
    for (std::uint16_t index : {10, 15, 22, 31}) EXPECT_FALSE(registers.count({layer, index}));
  }
}

TEST_F(TarskDevKitTest, SpikesFromTheGraphComeBackThroughTheSourceNode) {
  const auto kit = open();
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  // Connected before anything is sent, so that no early spike is lost to a source without a
  // destination.
  ASSERT_TRUE(kit->getModelSourceNode().addDestination(sink.getInputChannel()));
  std::vector<InputEvent> spikes;
  std::vector<OutputEvent> expected;
  // The times run from 100 to 139, so a lost, doubled or swapped spike shows up in the comparison.
  // At 8 bytes each, 40 spikes are 320 bytes, more than the 256 one packet holds, so the batch
  // also crosses a packet boundary.
  for (std::uint8_t i = 0; i < 40; ++i) {
    const auto layer = static_cast<std::uint8_t>(i % 9);
    spikes.push_back(event::Spike{layer, i, static_cast<std::uint8_t>(i % 64), 5, 100u + i});
    expected.push_back(event::Spike{layer, i, static_cast<std::uint8_t>(i % 64), 5, 100u + i});
  }
  send(*kit, spikes);
  EXPECT_EQ(collect(sink, expected.size()), expected);
}

TEST_F(TarskDevKitTest, RegisterMemoryAndProbeReadsAreAnswered) {
  const auto kit = open();
  graph::nodes::BasicSinkNode<OutputEvent> sink;
  ASSERT_TRUE(kit->getModelSourceNode().addDestination(sink.getInputChannel()));
  // Writes and reads can share a batch because the kinds go out in a fixed order: register writes
  // before register reads, memory writes before memory reads. Each read therefore finds the value
  // just written. Both values fit the nine data bits, whose limit is 511.
  send(*kit, {event::WriteRegisterValue{4, 9, 0x1A5}, event::WriteMemoryValue{2, 77, 300},
              event::ReadRegisterValue{4, 9}, event::ReadMemoryValue{2, 77}, event::ReadProbe{4}});
  // Three answers for five events: the two writes are not answered.
  const auto events = collect(sink, 3);
  EXPECT_EQ(events, (std::vector<OutputEvent>{event::RegisterValue{4, 9, 0x1A5, 0},
                                              event::MemoryValue{2, 77, 300, 0}, event::ProbeValue{4, 1}}));
}

TEST_F(TarskDevKitTest, ModuleCommandsReachTheChip) {
  const auto kit = open();
  // Waiting for bring-up to finish gives the list below a known start, 5 and 2, to which
  // assertReset adds 4 and pulseReadoutClk adds 7.
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 2; }));
  kit->getIoModule().assertReset();
  kit->getIoModule().pulseReadoutClk();
  kit->getIoModule().writeConfig(0x12, 0x34);
  EXPECT_TRUE(eventually([&] { return chip().actions() == std::vector<std::uint16_t>{5, 2, 4, 7}; }));
  EXPECT_TRUE(eventually(
      [&] { return chip().moduleRegisters().count(0x12) && chip().moduleRegisters().at(0x12) == 0x34; }));
}

TEST_F(TarskDevKitTest, ASingleExchangeIsRefusedWhileTheStreamRunsAndWorksWhenStopped) {
  const auto kit = open();
  EXPECT_THROW(kit->readWrite(), std::logic_error);
  kit->stopReaderWriter();
  // With the thread stopped this just queues the packet; the readWrite call that follows carries
  // it to the board.
  kit->getIoModule().writeConfig(0x20, 1);
  kit->readWrite();
  EXPECT_TRUE(eventually([&] { return chip().moduleRegisters().count(0x20) == 1; }));
  kit->startReaderWriter();
  // A different register from the one above, so the wait cannot be satisfied by the earlier write.
  // No readWrite is needed now that the thread runs again.
  kit->getIoModule().writeConfig(0x21, 1);
  EXPECT_TRUE(eventually([&] { return chip().moduleRegisters().count(0x21) == 1; }));
}

// The wrapper's own block reads and writes would take blocks from the stream
// and share its endpoint with the reader/writer thread.
TEST_F(TarskDevKitTest, RawEndpointAccessIsRefusedWhileTheStreamRunsAndWorksWhenStopped) {
  const auto kit = open();
  auto& wrapper = kit->getBoardWrapper();
  const std::vector<std::uint8_t> emptyBlock(1024, 0);
  // Written as try and catch so that the exact text can be compared. If nothing is thrown the
  // failure is added by hand, and an exception of another type leaves the block and fails the
  // test.
  try {
    wrapper.readPlexaEndpoint(1);
    ADD_FAILURE() << "a read beside the stream was served";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "readPlexaEndpoint needs the reader/writer thread to be stopped.");
  }
  try {
    wrapper.writePlexaEndpoint(emptyBlock);
    ADD_FAILURE() << "a write beside the stream was served";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "writePlexaEndpoint needs the reader/writer thread to be stopped.");
  }
  // The refusals must not disturb the stream: a queued write still gets through.
  kit->getIoModule().writeConfig(0x22, 1);
  EXPECT_TRUE(eventually([&] { return chip().moduleRegisters().count(0x22) == 1; }));

  kit->stopReaderWriter();
  // A block to carry: a stream with nothing to carry waits out its time-out.
  simKit->fpga().sendToHost(sim::SimPacket{63, sim::Raw, 0, {1, 2, 3, 4}});
  // One block is 1024 bytes, however little it carries; here that is a packet of four payload
  // bytes.
  EXPECT_EQ(wrapper.readPlexaEndpoint(1).size(), 1024u);
  EXPECT_NO_THROW(wrapper.writePlexaEndpoint(emptyBlock));
}

TEST_F(TarskDevKitTest, TheWrapperLeavesTheLedAlone) {
  const auto kit = open();
  // The LED calls just have to return without throwing. The count of one reset shows that
  // resetFpga reached the board and that neither LED call was taken for a reset.
  kit->getBoardWrapper().setFx3Led(true);
  kit->getBoardWrapper().setFx3Led(false);
  kit->getBoardWrapper().resetFpga();
  EXPECT_TRUE(eventually([&] { return simKit->fpgaResets() == 1; }));
}

TEST_F(TarskDevKitTest, AnUnpluggedBoardEndsTheStreamAndTheNextCallNamesTheBoard) {
  const auto kit = open();
  // The board is pulled after bring-up, so the failure meets a running stream and not a half-sent
  // start sequence.
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 2; }));
  bus().unplug(*simKit);
  // The reader/writer thread notices the loss in its own time. Without this wait the next call
  // could still be accepted by a stream that has not failed yet.
  ASSERT_TRUE(eventually([&] { return !kit->getReaderWriter().isRunning(); }));
  try {
    kit->getIoModule().writeConfig(1, 2);
    ADD_FAILURE() << "a call to a board that has gone succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("TarskDevKit"), std::string::npos) << error.what();
  }
}

// Once the stream has found the board gone, every read of the kit names it:
// none answers nothing for ever.
TEST_F(TarskDevKitTest, ReadsOfAnUnpluggedBoardNameIt) {
  const auto kit = open();
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 2; }));
  bus().unplug(*simKit);
  ASSERT_TRUE(eventually([&] { return !kit->getReaderWriter().isRunning(); }));
  const std::string board = "Board " + described();
  // The reads report the failure that ended the stream, not one of their own, which is why a
  // single text serves all four.
  const std::string named = board + " stopped: GPIF read failed: the board has gone";
  const std::vector<std::pair<const char*, std::function<void()>>> reads{
      {"cluster read", [&] { kit->getCluster().read(); }},
      {"ATIS module read", [&] { kit->getAtisModule().read(); }},
      {"module read", [&] { kit->getIoModule().read(); }},
      {"raw block read", [&] { kit->getBoardWrapper().readPlexaEndpoint(1); }},
  };
  for (const auto& [name, read] : reads) {
    EXPECT_THAT(read, testing::ThrowsMessage<std::runtime_error>(testing::StrEq(named))) << name;
  }
  // The raw write is checked apart from the table because its message speaks of a failed write and
  // its type is usb::DeviceGone.
  EXPECT_THAT([&] { kit->getBoardWrapper().writePlexaEndpoint(std::vector<std::uint8_t>(1024, 0)); },
              testing::ThrowsMessage<usb::DeviceGone>(
                  testing::StrEq(board + " stopped: GPIF write failed: the board has gone")));
}

// The commands of the kit's modules, starting its stream again and the FX3's
// own operations raise too, naming the board, where they would otherwise
// answer as if it were there.
TEST_F(TarskDevKitTest, CommandsOfAnUnpluggedBoardNameIt) {
  const auto kit = open();
  ASSERT_TRUE(eventually([&] { return chip().actions().size() == 2; }));
  bus().unplug(*simKit);
  ASSERT_TRUE(eventually([&] { return !kit->getReaderWriter().isRunning(); }));
  const std::string board = "Board " + described();
  // Two texts are expected. Calls that depend on the stream repeat why it stopped, while the FX3's
  // own operations go to the device directly and report that it does not answer.
  const std::string stopped = board + " stopped: GPIF read failed: the board has gone";
  const std::string gone = board + " does not answer: it has gone";
  // The order of the rows matters in one place: the single exchange follows the attempt to start
  // the reader/writer. Were the stream running again by then, readWrite would raise
  // std::logic_error as it does beside a live stream, and the row would fail.
  const std::vector<std::tuple<const char*, std::function<void()>, std::string>> calls{
      {"cluster start", [&] { kit->getCluster().start(1, 2, 3, 4, 5, 6); }, stopped},
      {"cluster event", [&] { kit->getCluster().sendEvent(1, 2); }, stopped},
      {"cluster configuration", [&] { kit->getCluster().sendConfig(1, 2); }, stopped},
      {"ATIS module configuration", [&] { kit->getAtisModule().sendConfig(1, 2); }, stopped},
      {"reader/writer start", [&] { kit->startReaderWriter(); }, stopped},
      {"single exchange", [&] { kit->readWrite(); }, stopped},
      {"FPGA reset", [&] { kit->getBoardWrapper().resetFpga(); }, gone},
      {"FPGA program",
       [&] {
         kit->getBoardWrapper().programFpga({0xFF, 0x01});
       },
       gone},
      {"FPGA from flash", [&] { kit->getBoardWrapper().programFpgaFromFlash(0, 0); }, gone},
      {"flash read", [&] { kit->getBoardWrapper().readFlash(4, 0); }, gone},
      {"LED", [&] { kit->getBoardWrapper().setFx3Led(true); }, gone},
  };
  for (const auto& [name, call, message] : calls) {
    // StrEq compares the whole message, so a changed word in the kit's error text fails here; the
    // row's name tells which call it was.
    EXPECT_THAT(call, testing::ThrowsMessage<std::runtime_error>(testing::StrEq(message))) << name;
  }
  // The refused start must leave no thread behind, so the state is checked once more after all the
  // calls.
  EXPECT_FALSE(kit->getReaderWriter().isRunning()) << "the stream of a board that has gone was started again";
}

}  // namespace
