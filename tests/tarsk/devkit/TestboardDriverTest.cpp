// The Opal Kelly test-board driver against the simulated test board on the
// simulated USB bus.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "libcaer/Backend.h"
#include "sim/helvo1/SimHelvo1Board.h"
#include "sim/tarsk/SimTarskDevKits.h"
#include "sim/usb/SimBusTest.h"
#include "support/ThreadsAtTheEnd.h"
#include "tarsk/devkit/TestboardDriver.h"
#include "usb/LibUSBDevice.h"

namespace {

using sim::tarsk::SimTarskTestBoard;
using tarsk::event::InputEvent;
using tarsk::event::OutputEvent;
using tarskDevKit::OkTestboardDriver;
namespace event = tarsk::event;
using std::chrono::milliseconds;

// Checks the test-board driver from its first configure to its destruction, with a simulated board
// plugged afresh for each test. A test takes a driver from open(), which loads nothing, or from
// configured(), which also loads a small design and so starts the stream. Writes travel through
// the driver to the simulated FPGA and chip, whose state the tests inspect through simBoard, and
// answers come back through read(). The stream works alongside the test, so its effects are polled
// for with eventually() or collect() and not expected at once. The later tests unplug the board or
// destroy the driver while it works.
class TestboardDriverTest : public sim::usb::SimBusTest {
 protected:
  TestboardDriverTest() : simBoard(bus().plug(std::make_shared<SimTarskTestBoard>())) {}

  // "Bus b Device a TarskTestBoard", where the simulated board was plugged.
  std::string boardName() const {
    // Bus number and address are taken from the plugged board, so the expected error texts hold
    // wherever the bus put it.
    return "Bus " + std::to_string(simBoard->busNumber()) + " Device " + std::to_string(simBoard->address()) +
           " TarskTestBoard";
  }

  // Gives a driver whose info and USB device name the same bus number and address, those of
  // simBoard. Nothing is loaded yet, so a test can unplug the board or fail the first configure.
  std::unique_ptr<OkTestboardDriver> open() {
    device::DeviceInfo info;
    info.usb_bus_number = simBoard->busNumber();
    info.usb_device_address = simBoard->address();
    info.device_type_name = "TarskTestBoard";
    auto driver = std::make_unique<OkTestboardDriver>(
        info, std::make_unique<plexa::Plexa>(),
        std::make_unique<opalkelly::OpalKellyDevice>(
            std::make_unique<usb::LibUSBDevice>(simBoard->busNumber(), simBoard->address()), ""));
    // Both pauses are cut to 10 ms, as nearly every test here goes through open().
    driver->setPauses(milliseconds(10), milliseconds(10));
    return driver;
  }

  std::unique_ptr<OkTestboardDriver> configured() {
    auto driver = open();
    // The bytes after the leading 0x41 are the ones that reach the FPGA; a file of 0x41 alone is
    // refused. EXPECT_TRUE does not stop the test, so the driver is returned even when the load
    // fails.
    EXPECT_TRUE(driver->configure(writeFile("design.bit", {0x41, 0xFF, 0x01, 0x02}), true));
    return driver;
  }

  // Polls read() and keeps everything it gives, so the result can hold more than count events when
  // one read brings several. The outcome of eventually() is not passed on: too few events show up
  // in the caller's own comparison.
  std::vector<OutputEvent> collect(OkTestboardDriver& driver, std::size_t count) {
    std::vector<OutputEvent> events;
    eventually([&] {
      auto more = driver.read();
      events.insert(events.end(), more.begin(), more.end());
      return events.size() >= count;
    });
    return events;
  }

  // The packets module m received.
  std::vector<sim::SimPacket> packetsOf(std::uint8_t module) const {
    // The order of arrival is kept, which lets a test tell the first packet of a split write from
    // the second.
    std::vector<sim::SimPacket> found;
    for (const auto& packet : simBoard->fpga().receivedPackets()) {
      if (packet.moduleId == module) found.push_back(packet);
    }
    return found;
  }

  // Held here as well as by the bus, so names, counters and received packets can still be read
  // after unplug().
  std::shared_ptr<SimTarskTestBoard> simBoard;
};

TEST_F(TestboardDriverTest, WithoutADeviceConfigureAndResetFail) {
  // A null device is accepted by the constructor; the two calls below answer false instead of
  // throwing.
  OkTestboardDriver driver({}, std::make_unique<plexa::Plexa>(), nullptr);
  EXPECT_FALSE(driver.configure("design.bit", true));
  EXPECT_FALSE(driver.sendReset());
}

TEST_F(TestboardDriverTest, ABitfileThatDoesNotLoadLeavesTheWireInsAlone) {
  const auto driver = open();
  // One byte of 0x41 carries no design data, so configure answers false. Wire-in 0 then still
  // reads 0, where a configure that succeeds leaves 1, and no packet has gone out.
  EXPECT_FALSE(driver->configure(writeFile("empty.bit", {0x41}), true));
  EXPECT_EQ(simBoard->wireIns()[0], 0u);
  EXPECT_TRUE(simBoard->fpga().receivedPackets().empty());
}

// Every call that would reach the FPGA, each with arguments it takes.
struct DriverCall {
  // Streamed into the failure message, since one loop runs through all the calls and the line
  // number alone would not tell them apart.
  const char* what;
  std::function<void(OkTestboardDriver&)> call;
};

// Results are thrown away, because only whether a call raises matters. An empty write is listed
// too: having nothing to send must not let it pass on a board that cannot be reached. sendReset is
// not in the list, as it can answer false; the unplugged test adds it itself.
const std::vector<DriverCall> FpgaCalls = {
    {"read", [](auto& d) { d.read(); }},
    {"write",
     [](auto& d) {
       d.write({event::Spike{1, 1, 1, 1, 1}});
     }},
    {"write of nothing", [](auto& d) { d.write({}); }},
    {"writeConfig", [](auto& d) { d.writeConfig(1, 2); }},
    {"writeBistConfig", [](auto& d) { d.writeBistConfig(1, 2); }},
    {"writeRoute", [](auto& d) { d.writeRoute(); }},
    {"pulseBias", [](auto& d) { d.pulseBias(); }},
    {"enableBist", [](auto& d) { d.enableBist(); }},
    {"startDvsPlot", [](auto& d) { d.startDvsPlot(); }},
    {"ADC single_shot", [](auto& d) { d.getAdc().single_shot(); }},
    {"ADC start", [](auto& d) { d.getAdc().start(); }},
    {"ADC stop", [](auto& d) { d.getAdc().stop(); }},
    {"ADC set_sample_rate", [](auto& d) { d.getAdc().set_sample_rate(1000); }},
    {"ADC get_sample_rate", [](auto& d) { d.getAdc().get_sample_rate(); }},
    {"ADC get_samples", [](auto& d) { d.getAdc().get_samples(); }},
    {"DAC set_channel_value", [](auto& d) { d.getDac().set_channel_value(0, 1.0f); }},
    {"DAC get_channel_values", [](auto& d) { d.getDac().get_channel_values(); }},
    {"DAC update_channel_values", [](auto& d) { d.getDac().update_channel_values(); }},
    {"DAC reset", [](auto& d) { d.getDac().reset(); }},
};

// The text of the error a call raised; empty when it answered.
std::string raised(const DriverCall& call, OkTestboardDriver& driver) {
  // Only std::runtime_error is turned into text. Another kind of exception leaves this function
  // and fails the test, so a std::logic_error cannot pass for a board error.
  try {
    call.call(driver);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST_F(TestboardDriverTest, AfterAConfigureThatFailedEveryCallToTheFpgaSaysTheBoardIsNotConfigured) {
  const auto driver = configured();
  // writeFile gives the path of a file that exists; the added suffix makes a path beside it where
  // nothing was written.
  const std::string missing = writeFile("present.bit", {0x41}) + ".missing";
  // The board was configured a moment ago, so this shows that a failed load takes back the earlier
  // success: no call may go on using the old design.
  EXPECT_FALSE(driver->configure(missing, true));
  for (const DriverCall& call : FpgaCalls) {
    EXPECT_EQ(raised(call, *driver), "Board " + boardName() + " is not configured: its FPGA load failed")
        << call.what;
  }
  // A configure that succeeds makes the board take calls again.
  ASSERT_TRUE(driver->configure(writeFile("design.bit", {0x41, 0xFF, 0x01, 0x02}), true));
  // The spike makes the whole round trip and comes back with equal fields, which needs both the
  // new design and a running stream.
  driver->write({event::Spike{3, 5, 7, 9, 1000}});
  EXPECT_EQ(collect(*driver, 1), (std::vector<OutputEvent>{event::Spike{3, 5, 7, 9, 1000}}));
}

// Unplugged before its first configure, the board raises at every call that
// would reach it; its reset pulse too, instead of answering false as for a
// pulse that was not taken.
TEST_F(TestboardDriverTest, EveryCallToABoardUnpluggedBeforeItsFirstConfigureNamesTheBoard) {
  const auto driver = open();
  bus().unplug(*simBoard);
  std::vector<DriverCall> calls = FpgaCalls;
  // Added to a copy, so the shared list stays as it is for the other test.
  calls.push_back({"sendReset", [](auto& d) { d.sendReset(); }});
  for (const DriverCall& call : calls) {
    EXPECT_EQ(raised(call, *driver), "Board " + boardName() + " does not answer: it has gone") << call.what;
  }
  // configure keeps to its answer of false even for a board that has gone, unlike the calls above,
  // which raise.
  EXPECT_FALSE(driver->configure(writeFile("design.bit", {0x41, 0xFF, 0x01, 0x02}), true));
}

TEST_F(TestboardDriverTest, ConfigureLoadsTheDesignPulsesTheResetAndStartsTheStream) {
  const auto driver = configured();
  EXPECT_TRUE(simBoard->configured());
  // Each byte after the 0x41 fills a group of four as its second byte, the others being zero: 0xFF
  // becomes 0, 0xFF, 0, 0, then 1 and 2 follow in the same way.
  EXPECT_EQ(simBoard->bitstream(), (std::vector<std::uint8_t>{0, 0xFF, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0}));
  EXPECT_EQ(simBoard->wireIns()[0], 1u);
  driver->writeRoute();
  driver->writeConfig(9, 31);
  // The writes reach the chip through the running stream, so their effects are waited for. The
  // route word 0x40 is what writeRoute sends, and writeConfig(9, 31) shows up as register 9.
  EXPECT_TRUE(eventually([&] { return simBoard->chip().routeWords() == std::vector<std::uint16_t>{0x40}; }));
  EXPECT_TRUE(eventually([&] { return simBoard->chip().moduleRegisters().count(9) == 1; }));
  EXPECT_TRUE(driver->sendReset());
}

TEST_F(TestboardDriverTest, SpikesAndReadsComeBackThroughRead) {
  const auto driver = configured();
  // The read of register 2 in layer 1 gives 0x33, so the register write has to reach the chip
  // before the read does, and both go out ahead of the spike that was listed first.
  driver->write({event::Spike{3, 5, 7, 9, 1000}, event::WriteRegisterValue{1, 2, 0x33},
                 event::ReadRegisterValue{1, 2}});
  // The register read goes out before the spike, kinds being sent in their fixed order.
  const auto events = collect(*driver, 2);
  EXPECT_EQ(events,
            (std::vector<OutputEvent>{event::RegisterValue{1, 2, 0x33, 0}, event::Spike{3, 5, 7, 9, 1000}}));
}

TEST_F(TestboardDriverTest, ReadoutValuesAreNotDecodedAndBistValuesAre) {
  const auto driver = configured();
  // The readout packet, extension 13, is sent first. If it were decoded, its event would stand
  // ahead of the BIST ones and break the count of two below.
  simBoard->fpga().sendToHost({2, sim::Ev32, 13, {1, 0, 0, 0}});
  // Eight payload bytes come out as two BIST values: the 0x0F of the first sets layer 15, and the
  // second comes from zero bytes.
  simBoard->fpga().sendToHost({5, sim::Ev32, 12, {0x0F, 0, 0, 0, 0, 0, 0, 0}});
  const auto events = collect(*driver, 1);
  ASSERT_EQ(events.size(), 2u);
  event::BistValue first;
  first.layer = 0xF;
  EXPECT_EQ(events[0], OutputEvent(first));
  EXPECT_TRUE(std::holds_alternative<event::BistValue>(events[1]));
}

TEST_F(TestboardDriverTest, ProbeReadsAreSplitIntoFullPackets) {
  const auto driver = configured();
  // Each probe read takes two bytes, so 130 of them make 260: a full packet of 256 bytes with 128
  // reads, then one of 4 bytes with the last two.
  driver->write(std::vector<InputEvent>(130, event::ReadProbe{2}));
  ASSERT_TRUE(eventually([&] { return packetsOf(2).size() == 2; }));
  const auto packets = packetsOf(2);
  EXPECT_EQ(packets[0].extension, 10);
  EXPECT_EQ(packets[0].payload.size(), 256u);
  EXPECT_EQ(packets[1].payload.size(), 4u);
}

TEST_F(TestboardDriverTest, CommandsAndBistControlSendTheirPackets) {
  const auto driver = configured();
  driver->pulseBias();
  driver->pulseReadout();
  driver->assertReset();
  driver->deassertReset();
  driver->resetRegisters();
  driver->enableBist();
  driver->writeBistConfig(3, 4);
  driver->startBist();
  driver->disableBist();
  ASSERT_TRUE(eventually([&] {
    // One action for each of the first five calls, in the order they were made. Comparing the
    // whole list also shows that the BIST calls add no action of their own.
    return simBoard->chip().actions() == std::vector<std::uint16_t>{6, 7, 4, 5, 2};
  }));
  EXPECT_TRUE(eventually([&] {
    return simBoard->chip().routeWords() == std::vector<std::uint16_t>{0x800, 0x40};
  }));
  // An ASSERT, because the indexing below needs four packets to be there.
  ASSERT_TRUE(eventually([&] { return simBoard->bist().packets.size() >= 4; }));
  const auto& bist = simBoard->bist().packets;
  EXPECT_EQ(bist[0].format, sim::Route);
  EXPECT_EQ(bist[0].payload, (std::vector<std::uint8_t>{0x40, 0, 0x01, 0x01}));
  // writeBistConfig(3, 4) sends its two arguments as 16-bit little-endian words: 3 becomes 3, 0
  // and 4 becomes 4, 0.
  EXPECT_EQ(bist[1].payload, (std::vector<std::uint8_t>{3, 0, 4, 0}));
  EXPECT_EQ(bist[2].payload, (std::vector<std::uint8_t>{0xF0, 0}));
  EXPECT_EQ(bist[3].payload, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST_F(TestboardDriverTest, ThePlotLoopRunsOnceAndEndsWithTheDriver) {
  auto driver = configured();
  driver->startDvsPlot();
  // A second start while the loop runs must be harmless; the spike written next still reaches the
  // chip once.
  driver->startDvsPlot();
  driver->write({event::Spike{1, 1, 1, 1, 1}});
  EXPECT_TRUE(eventually([&] { return simBoard->chip().spikesTaken() == 1; }));
  // Destroyed while the plot loop is running, so the destructor has to end the loop before the
  // driver's members go.
  driver.reset();
}

TEST_F(TestboardDriverTest, TheProcessEndStopsThePlotLoopStreamAndUsbThreadsOfABoardThatIsNeverClosed) {
  testsupport::expectTheEndStopsTheThreadsOf([this] {
    auto driver = configured();
    driver->startDvsPlot();
    // Gives up ownership without destroying the driver, so no destructor stops its threads and the
    // work is left to the end of the process.
    driver.release();
  });
}

TEST_F(TestboardDriverTest, TheProcessEndLeavesABoardThatWasClosedAlone) {
  testsupport::expectTheEndLeavesADestroyedOwnerAlone([this] {
    auto driver = configured();
    driver->startDvsPlot();
    // The destructor has already stopped the threads here, so the end of the process must not
    // reach for the driver again.
    driver.reset();
  });
}

TEST_F(TestboardDriverTest, ASingleExchangeIsRefusedWhileTheStreamRuns) {
  const auto driver = configured();
  // configured() has started the stream, which then does the exchanges; a second one from the
  // caller is a usage error, hence std::logic_error and not std::runtime_error.
  EXPECT_THROW(driver->readWrite(), std::logic_error);
}

// The board owns at most one camera: opening another stops and replaces the
// first, closing stops it, and a camera that is not there is the caller's
// error.
TEST_F(TestboardDriverTest, TheBoardOwnsOneStartedCameraAtATime) {
  const auto backend = std::make_shared<simcaer::SimCaerBackend>();
  // The backend is installed for the whole process, so the last line of the test takes it out
  // again.
  libcaer::backend::install(backend);
  const auto first = backend->plugCamera(simcaer::CameraKind::Davis240, "CAM1", 3, 4);
  const auto second = backend->plugCamera(simcaer::CameraKind::Davis346, "CAM2", 3, 5);
  const auto at = [](std::uint32_t address, std::string serial) {
    device::DeviceInfo info;
    info.usb_bus_number = 3;
    info.usb_device_address = address;
    info.serial_number = std::move(serial);
    return info;
  };
  {
    const auto driver = open();
    // Closing with no camera open does nothing, here and again after the second camera has been
    // closed.
    driver->closeDavis();
    // What is printed while the cameras open is captured and dropped, to keep it out of the test's
    // output.
    testing::internal::CaptureStdout();
    driver->openDavis(at(4, "CAM1"));
    EXPECT_TRUE(eventually([&] { return first->acquiring(); }));
    driver->openDavis(at(5, "CAM2"));
    testing::internal::GetCapturedStdout();
    // Checked at once and not polled: the first camera must have stopped by the time openDavis
    // returns.
    EXPECT_FALSE(first->acquiring());
    EXPECT_TRUE(eventually([&] { return second->acquiring(); }));
    driver->closeDavis();
    EXPECT_FALSE(second->acquiring());
    driver->closeDavis();
    // No camera was plugged at address 9. The failed open must leave the driver able to open CAM1
    // again just below.
    EXPECT_ANY_THROW(driver->openDavis(at(9, "NONE")));
    testing::internal::CaptureStdout();
    driver->openDavis(at(4, "CAM1"));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(eventually([&] { return first->acquiring(); }));
  }
  // The driver's end stops the camera it still held.
  EXPECT_FALSE(first->acquiring());
  libcaer::backend::install(nullptr);
}

TEST_F(TestboardDriverTest, AnUnpluggedBoardEndsTheStreamAndTheNextCallNamesTheBoard) {
  const auto driver = configured();
  driver->write({event::Spike{1, 1, 1, 1, 1}});
  // A full round trip first, so that the failures below come from the unplugging and not from a
  // stream that never ran.
  ASSERT_EQ(collect(*driver, 1).size(), 1u);
  bus().unplug(*simBoard);
  try {
    driver->writeConfig(1, 2);
    ADD_FAILURE() << "a call to a board that has gone succeeded";
  } catch (const std::runtime_error& error) {
    // Only the board's name is looked for, so the rest of the message may vary with which part
    // meets the loss first.
    EXPECT_NE(std::string(error.what()).find("Board " + boardName()), std::string::npos) << error.what();
  }
  EXPECT_THROW(driver->write({event::Spike{1, 1, 1, 1, 1}}), std::runtime_error);
  try {
    driver->read();
    ADD_FAILURE() << "a read of a board that has gone answered";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("Board " + boardName()), std::string::npos) << error.what();
  }
}

// The stream of a board that has gone ends by itself and leaves the device
// alone; its reads say why instead of answering nothing.
TEST_F(TestboardDriverTest, AnUnpluggedBoardIsPolledNoMoreAndItsReadsNameIt) {
  const auto driver = configured();
  bus().unplug(*simBoard);
  std::string failure;
  // A read made before the stream has noticed the loss may still answer with nothing, so reads are
  // repeated until one raises.
  ASSERT_TRUE(eventually([&] {
    try {
      driver->read();
    } catch (const std::runtime_error& error) {
      failure = error.what();
    }
    return !failure.empty();
  }));
  EXPECT_EQ(failure, "Board " + boardName() + " stopped: Block pipe read failed: the board has gone");
  const auto transfers = simBoard->transferCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // An unchanged count over 50 ms shows that the stream has stopped asking the device, and the
  // read below that the failure is kept and raised again.
  EXPECT_EQ(simBoard->transferCount(), transfers);
  EXPECT_THROW(driver->read(), std::runtime_error);
}

// The ADC's samples that came before the board went are still read; the read
// after names the board instead of answering nothing for ever.
TEST_F(TestboardDriverTest, TheAdcOfAnUnpluggedBoardGivesWhatCameThenNamesTheBoard) {
  const auto driver = configured();
  simBoard->adc().inputs = {1, 2, 3, 4, 5, 6, 7, 0xFFFF};
  driver->getAdc().single_shot();
  // The chip's answer is sent after the sample: once it is read, the sample
  // waits in the ADC's queue.
  driver->write({event::ReadRegisterValue{1, 2}});
  ASSERT_EQ(collect(*driver, 1).size(), 1u);
  bus().unplug(*simBoard);
  std::vector<plexa::modules::adc::AdcSample> samples;
  std::string failure;
  ASSERT_TRUE(eventually([&] {
    try {
      // Samples are gathered from every read until one raises, so it does not matter which read
      // delivers the sample. A failure that overtook the queue would leave samples empty.
      const auto more = driver->getAdc().get_samples();
      samples.insert(samples.end(), more.begin(), more.end());
    } catch (const std::runtime_error& error) {
      failure = error.what();
    }
    return !failure.empty();
  }));
  EXPECT_EQ(samples, (std::vector<plexa::modules::adc::AdcSample>{{0, {1, 2, 3, 4, 5, 6, 7, 0xFFFF}}}));
  EXPECT_EQ(failure, "Board " + boardName() + " stopped: Block pipe read failed: the board has gone");
  EXPECT_THROW(driver->getAdc().get_samples(), std::runtime_error);
}

}  // namespace
