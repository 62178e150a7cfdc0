// The morvic dev kit (chip module, model and power monitors) against the
// simulated kit on the simulated USB bus.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "graph/nodes/BasicSinkNode.h"
#include "morvic/devkit/MorvicDevKit.h"
#include "sim/tarsk/SimTarskDevKits.h"
#include "sim/usb/SimBusTest.h"

namespace {

using morvicDevKit::Measurement;
using morvicDevKit::MorvicDevKit;
using sim::tarsk::SimMorvicDevKit;
namespace events = plexa::modules::events;

// INA226 registers.
constexpr std::uint8_t ConfigurationRegister = 0;
constexpr std::uint8_t BusVoltageRegister = 2;
constexpr std::uint8_t PowerRegister = 3;
constexpr std::uint8_t CurrentRegister = 4;
constexpr std::uint8_t CalibrationRegister = 5;

// Plugs a simulated kit into the bus before the test body runs. Each test opens its own
// MorvicDevKit, as the constructor's work is itself under test.
class MorvicDevKitTest : public sim::usb::SimBusTest {
 protected:
  MorvicDevKitTest() : simKit(bus().plug(std::make_shared<SimMorvicDevKit>())) {}

  // Bus number and address are read from the simulated kit, so the description points at whatever
  // place the bus gave it.
  device::DeviceInfo info() const {
    device::DeviceInfo description;
    description.usb_bus_number = simKit->busNumber();
    description.usb_device_address = simKit->address();
    description.device_type_name = morvicDevKit::MORVIC_BOARD_NAME;
    return description;
  }

  // One call may bring only some of the answers, so they are gathered over repeated calls. The
  // outcome of the wait is not reported: callers must check the size, which can be below count if
  // answers fail to come and above it if extra ones do.
  std::vector<Measurement> collect(MorvicDevKit& kit, std::size_t count) {
    std::vector<Measurement> measurements;
    eventually([&] {
      auto more = kit.readMeasurements();
      measurements.insert(measurements.end(), more.begin(), more.end());
      return measurements.size() >= count;
    });
    return measurements;
  }

  std::shared_ptr<SimMorvicDevKit> simKit;
};

TEST_F(MorvicDevKitTest, BringUpConfiguresTheChipKillsEveryPixelAndSetsUpTheMonitors) {
  MorvicDevKit kit(info());
  auto& chip = simKit->chip();
  // The writes are compared as a whole list, so an extra write or a changed order fails too.
  EXPECT_EQ(chip.configWrites(), (std::vector<std::pair<std::uint16_t, std::uint16_t>>{
                                     {9, 31}, {9, 0}, {0xA001, 2}, {0x2000, 2}, {0x2001, 2}, {0x2002, 2},
                                     {0x2003, 2}, {2, 15}}));
  EXPECT_EQ(chip.actions(), (std::vector<std::uint16_t>{5, 2}));
  // The kill events may still be on their way when the constructor returns. Waiting for all 16384
  // pixels also ensures that the packets examined below have arrived.
  ASSERT_TRUE(eventually([&] { return chip.killedPixelCount() == 128 * 128; }));
  std::vector<std::size_t> killPackets;
  std::vector<int> routes;
  for (const auto& packet : simKit->fpga().receivedPackets()) {
    if (packet.format == sim::Route) routes.push_back(packet.moduleId);
    if (packet.moduleId == 2 && packet.format == sim::Ev32 && packet.extension == 1) {
      // Each event takes six payload elements, so this is the number of events in the packet.
      killPackets.push_back(packet.payload.size() / 6);
    }
  }
  EXPECT_EQ(routes, (std::vector<int>{2, 1, 3, 4}));
  // The pixels are spread over 390 full packets of 42 events and a last one of 4: 390 * 42 + 4 =
  // 16384 = 128 * 128. The assertion also guards front() and back() against an empty list.
  ASSERT_EQ(killPackets.size(), 391u);
  EXPECT_EQ(killPackets.front(), 42u);
  EXPECT_EQ(killPackets.back(), 4u);
  for (std::size_t monitor = 0; monitor < 3; ++monitor) {
    // Polled because the monitors' registers may be written only after the constructor has
    // returned.
    EXPECT_TRUE(eventually([&] {
      return simKit->monitor(monitor).registerValue(ConfigurationRegister) == 0x0207 &&
             simKit->monitor(monitor).registerValue(CalibrationRegister) == 0x7FFF;
    })) << monitor;
  }
}

TEST_F(MorvicDevKitTest, MeasurementsReportVoltsAmperesAndWattsOnTheMonitorsChannels) {
  MorvicDevKit kit(info());
  simKit->monitor(2).setRegister(BusVoltageRegister, 2640);
  // The register holds a two's complement number, so -100 is stored as 0xFF9C and must come back
  // negative.
  simKit->monitor(0).setRegister(CurrentRegister, static_cast<std::uint16_t>(-100));
  simKit->monitor(1).setRegister(PowerRegister, 1000);
  kit.measureIoVoltage();
  kit.measureRamCurrent();
  kit.measureLogicPower();
  const auto measurements = collect(kit, 3);
  ASSERT_EQ(measurements.size(), 3u);
  // Each monitor answers on its own: the three come in the order their
  // answers arrive, which the board does not fix.
  const auto find = [&](auto* kind) {
    using Kind = std::remove_pointer_t<decltype(kind)>;
    // The argument is a null pointer that only carries the wanted type. The result points into
    // measurements, or is null if no reading of that kind came.
    for (const auto& measurement : measurements) {
      if (const auto* found = std::get_if<Kind>(&measurement)) return found;
    }
    return static_cast<const Kind*>(nullptr);
  };
  // The divisor uses 32767, the calibration value 0x7FFF that bring-up writes. One step is about
  // 78.13 microamperes, so -100 reads as about -7.81 mA. A power step is 25 times as large, so
  // 1000 reads as about 1.95 W.
  const double currentStep = 0.00512 / (32767 * 0.002);
  const auto* ram = find(static_cast<events::CurrentMeasurement*>(nullptr));
  ASSERT_NE(ram, nullptr);
  EXPECT_EQ(ram->channel, 0);
  EXPECT_NEAR(ram->value, -100 * 0.00512 / 65.534, 1e-9);
  const auto* logic = find(static_cast<events::PowerMeasurement*>(nullptr));
  ASSERT_NE(logic, nullptr);
  EXPECT_EQ(logic->channel, 1);
  EXPECT_NEAR(logic->value, 1000 * currentStep * 25, 1e-9);
  const auto* io = find(static_cast<events::VoltageMeasurement*>(nullptr));
  ASSERT_NE(io, nullptr);
  // The third monitor's voltage arrives on channel 4, so a channel is not simply the monitor's
  // index.
  EXPECT_EQ(io->channel, 4);
  // 2640 steps of 1.25 mV make 3.3 V.
  EXPECT_NEAR(io->value, 3.3, 1e-9);
}

TEST_F(MorvicDevKitTest, AReadingNotYetAnsweredComesWithALaterCall) {
  MorvicDevKit kit(info());
  // Paused before the request, so that the answer cannot arrive ahead of the first read. That read
  // must return empty at once and the answer must still come after the pause.
  simKit->fpga().setProcessingPaused(true);
  kit.measureRamVoltage();
  EXPECT_TRUE(kit.readMeasurements().empty());
  simKit->fpga().setProcessingPaused(false);
  EXPECT_EQ(collect(kit, 1).size(), 1u);
}

TEST_F(MorvicDevKitTest, DiscoveryReportsEveryBoardOfTheProductAsAMorvicDevKit) {
  // A second board beside the one the fixture plugged in, hence the two entries expected.
  bus().plug(std::make_shared<SimMorvicDevKit>("MVSIM002"));
  const auto found = morvicDevKit::MorvicDiscoverer().getDevices();
  ASSERT_EQ(found.size(), 2u);
  for (const auto& entry : found) EXPECT_EQ(entry.device_type_name, "MorvicDevKit");
}

TEST_F(MorvicDevKitTest, SpikesComeBackAndAnUnpluggedBoardIsNamedByTheNextCall) {
  MorvicDevKit kit(info());
  graph::nodes::BasicSinkNode<morvic::event::OutputEvent> sink;
  // The sink is attached before the spike is written, so that the returning event has somewhere to
  // go.
  ASSERT_TRUE(kit.getModelSourceNode().addDestination(sink.getInputChannel()));
  std::vector<morvic::event::InputEvent> spikes{morvic::event::Spike{2, 3, 4, 5, 6}};
  kit.getModel().write(spikes);
  std::vector<morvic::event::OutputEvent> received;
  ASSERT_TRUE(eventually([&] {
    auto more = sink.getEventBuf();
    received.insert(received.end(), more.begin(), more.end());
    return !received.empty();
  }));
  EXPECT_EQ(received.front(), morvic::event::OutputEvent(morvic::event::Spike{2, 3, 4, 5, 6}));
  bus().unplug(*simKit);
  // The stream has to notice the loss first; until then a request might still be accepted.
  ASSERT_TRUE(eventually([&] { return !kit.getReaderWriter().isRunning(); }));
  try {
    kit.measureIoVoltage();
    ADD_FAILURE() << "a call to a board that has gone succeeded";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("MorvicDevKit"), std::string::npos) << error.what();
  }
}

}  // namespace
