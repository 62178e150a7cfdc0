/*
 * Brings up a board with one chip and three power monitors, then relays measurement requests and
 * collects their readings. The constructor routes packets to the chip and to each monitor's reply
 * queue before it powers up and runs init. Asking and collecting are separate: a measure call only
 * issues a request, and readMeasurements later decodes what has arrived. Requests first check that
 * both the stream and the chip's model are still alive.
 */
#include "morvic/devkit/MorvicDevKit.h"

#include <memory>
#include <utility>

#include "usb/Enumerator.h"

namespace morvicDevKit {

namespace {

using plexa::monitor::ina226::Ina226;
namespace ina226 = plexa::monitor::ina226;
namespace events = plexa::modules::events;

// The monitors' I2C addresses and the channels their readings report, in the
// order RAM, logic, I/O.
constexpr std::array<std::uint32_t, 3> MonitorAddresses{0x40, 0x41, 0x44};
// Each channel is the monitor's address less 0x40, so the I/O monitor at 0x44 reports channel 4
// although its index is 2.
constexpr std::array<std::uint8_t, 3> MonitorChannels{0, 1, 4};
enum MonitorIndex : std::size_t { Ram, Logic, Io };

// One ampere drops 2 mV here, so the INA226's 81.92 mV shunt range spans 40.96 A.
constexpr double ShuntOhms = 0.002;
// Shunt and bus voltage, continuous; shortest conversions, four samples
// averaged (configuration register 0x0207).
constexpr ina226::Configuration MonitorConfiguration{7, 0, 0, 1};

constexpr std::uint8_t SensorSize = 128;

// The chip's SRAM timing, written between power and release.
constexpr std::pair<std::uint16_t, std::uint16_t> MemoryTimingWrites[] = {
    {0xA001, 2}, {0x2000, 2}, {0x2001, 2}, {0x2002, 2}, {0x2003, 2}};

}  // namespace

// Members are built in declaration order, which matters here: chip takes the stream's outgoing
// queue and peripheralQueue, and the monitors take chip's I2C master.
MorvicDevKit::MorvicDevKit(const device::DeviceInfo& info)
    : stream(info),
      chip(stream.outgoingQueue(), peripheralQueue, [this] { assertAlive(); }),
      monitors{Ina226(MonitorAddresses[Ram], chip.i2cMaster), Ina226(MonitorAddresses[Logic], chip.i2cMaster),
               Ina226(MonitorAddresses[Io], chip.i2cMaster)} {
  auto dispatcher = stream.readerWriter().getPacketDispatcher();
  chip.installRoutes(*dispatcher, peripheralQueue);
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    // The dispatch entry keeps this reference, which stays valid because the board cannot be
    // copied and the monitors live in a fixed array.
    auto& replies = monitors[i].getReplyQueue();
    chip.i2cMaster.linkDispatcher.setDispatchEntry(
        static_cast<int>(MonitorAddresses[i]),
        [&replies](std::unique_ptr<plexa::PacketBuffer> packet) { replies.enqueue(std::move(packet)); });
  }
  // Comes last because init starts the stream, and replies need their routes by then.
  stream.powerUp([this] { init(); });
}

MorvicDevKit::~MorvicDevKit() { stream.close(); }

void MorvicDevKit::init() {
  stream.start();
  chip.powerChip();
  for (const auto& [address, value] : MemoryTimingWrites) chip.module.writeConfig(address, value);
  chipkit::settle();
  chip.releaseChip();
  chipkit::settle();
  killAllPixels();
  for (auto& monitor : monitors) {
    monitor.configure(MonitorConfiguration);
    monitorInit(monitor);
  }
}

void MorvicDevKit::killAllPixels() {
  // One event for each pixel, 128 × 128 = 16384, gathered first so that the model gets them in a
  // single write.
  std::vector<morvic::event::InputEvent> kills;
  kills.reserve(std::size_t{SensorSize} * SensorSize);
  for (std::uint8_t y = 0; y < SensorSize; ++y) {
    for (std::uint8_t x = 0; x < SensorSize; ++x) kills.emplace_back(morvic::event::KillSensorPixel{y, x});
  }
  chip.model.write(kills);
}

// An INA226 reads zero current and power until it is calibrated, so this has to precede those
// requests.
void MorvicDevKit::monitorInit(Ina226& monitor) { monitor.calibrateForMaximumAccuracy(ShuntOhms); }

void MorvicDevKit::assertAlive() const {
  // The stream is asked first, so its failure is the one raised when the model has ended as well.
  stream.assertAlive();
  chip.model.assertRunning();
}

void MorvicDevKit::startReaderWriter() {
  assertAlive();
  stream.start();
}

void MorvicDevKit::readWrite() {
  assertAlive();
  stream.readWrite();
}

// Issues the request without waiting for the answer. measureIoPower, for example, passes index 2,
// which selects the monitor at 0x44.
void MorvicDevKit::measure(std::size_t monitor, void (Ina226::*request)()) {
  assertAlive();
  (monitors[monitor].*request)();
}

void MorvicDevKit::measureRamVoltage() { measure(Ram, &Ina226::issueReadBusVoltage); }
void MorvicDevKit::measureRamCurrent() { measure(Ram, &Ina226::issueReadCurrent); }
void MorvicDevKit::measureRamPower() { measure(Ram, &Ina226::issueReadPower); }
void MorvicDevKit::measureLogicVoltage() { measure(Logic, &Ina226::issueReadBusVoltage); }
void MorvicDevKit::measureLogicCurrent() { measure(Logic, &Ina226::issueReadCurrent); }
void MorvicDevKit::measureLogicPower() { measure(Logic, &Ina226::issueReadPower); }
void MorvicDevKit::measureIoVoltage() { measure(Io, &Ina226::issueReadBusVoltage); }
void MorvicDevKit::measureIoCurrent() { measure(Io, &Ina226::issueReadCurrent); }
void MorvicDevKit::measureIoPower() { measure(Io, &Ina226::issueReadPower); }

std::vector<Measurement> MorvicDevKit::readMeasurements() {
  std::vector<Measurement> measurements;
  // Readings are grouped by monitor, not sorted by arrival across monitors.
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    decodeMonitorData(MonitorChannels[i], monitors[i].read(), measurements);
  }
  // What came before the board went is still returned; the call after raises.
  if (measurements.empty()) assertAlive();
  return measurements;
}

// Appends without clearing out, which lets readMeasurements gather all three monitors in one
// vector.
void decodeMonitorData(std::uint8_t channel, const std::vector<ina226::OutputEvent>& values,
                       std::vector<Measurement>& out) {
  for (const auto& value : values) {
    if (const auto* volts = std::get_if<ina226::BusVoltageValue>(&value)) {
      out.emplace_back(events::VoltageMeasurement{channel, volts->value});
    } else if (const auto* amperes = std::get_if<ina226::CurrentValue>(&value)) {
      out.emplace_back(events::CurrentMeasurement{channel, amperes->value});
    } else if (const auto* watts = std::get_if<ina226::PowerValue>(&value)) {
      out.emplace_back(events::PowerMeasurement{channel, watts->value});
    }
  }
}

std::vector<device::DeviceInfo> MorvicDiscoverer::getDevices() const {
  auto found = usb::getDevicesWithVidPid(usb::VendorId{chipkit::Fx3Vendor}, usb::ProductId{0x5BC1});
  // The builder is registered under this same name, so the two must stay equal for a found board
  // to be matched to it.
  for (auto& entry : found) entry.device_type_name = MORVIC_BOARD_NAME;
  return found;
}

}  // namespace morvicDevKit
