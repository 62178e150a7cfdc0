#include "tarsk/devkit/TestboardDriver.h"

#include <log4cpp/Category.hh>

#include <stdexcept>
#include <utility>

#include "camera/inivation/Davis.h"
#include "chipkit/Fx3Board.h"
#include "plexa/PacketBuilder.h"
#include "tarsk/devkit/PlexaModule.h"
#include "tarsk/event/Translation.h"

namespace tarskDevKit {

namespace {

constexpr std::uint8_t AdcModuleId = 1;
constexpr std::uint8_t ChipModuleId = 2;
constexpr std::uint8_t DacModuleId = 3;
constexpr std::uint8_t BistModuleId = 5;

// Module 2's action codes.
enum Action : std::uint16_t {
  ResetRegisters = 2,
  AssertReset = 4,
  DeassertReset = 5,
  PulseBias = 6,
  PulseReadout = 7,
  StartBist = 0xF0,
};

constexpr std::uint16_t ChipRoute = 0x0040;
constexpr std::uint16_t BistRoute = 0x0800;
constexpr int ResetWire = 0;
constexpr std::size_t DacChannels = 8;

void pause(std::chrono::milliseconds wait) { chipkit::settle(wait); }

log4cpp::Category& logger() { return log4cpp::Category::getInstance("tarskDevKit::TestboardDriver"); }

}  // namespace

std::vector<plexa::modules::dac::DacLinearChannelSpec> DacChannelSpecs() {
  return std::vector<plexa::modules::dac::DacLinearChannelSpec>(DacChannels, {0.0, 2.5});
}

template <class ReaderWriter>
TestboardDriver<ReaderWriter>::TestboardDriver(std::unique_ptr<plexa::Plexa> packets,
                                               std::unique_ptr<opalkelly::OpalKellyDevice> device)
    : packets(std::move(packets)),
      chipPort(ChipModuleId, this->packets->outgoingQueue, [this] { assertAlive(); }),
      bistPort(BistModuleId, this->packets->outgoingQueue, [this] { assertAlive(); }),
      adc(AdcModuleId, this->packets->outgoingQueue, adcQueue, [this] { assertReadable(); }),
      dac(DacChannelSpecs(), this->packets->outgoingQueue, DacModuleId),
      device(std::move(device)),
      readerWriter(this->device.get(), &this->packets->outgoingQueue, &this->packets->incomingQueue) {
  this->packets->setDispatchEntry(ChipModuleId, chipPort.incoming());
  this->packets->setDispatchEntry(BistModuleId, chipPort.incoming());
  this->packets->setDispatchEntry(AdcModuleId, adcQueue);
}

template <class ReaderWriter>
TestboardDriver<ReaderWriter>::~TestboardDriver() {
  stopDvsPlot();
  readerWriter.stop();
  davis.reset();
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::startDvsPlot() {
  // One plot loop at a time.
  if (plotRunning.exchange(true)) return;
  plotThread = std::thread([this] {
    try {
      while (plotRunning) {
        read();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } catch (const std::exception& error) {
      logger().fatal("plot loop ended: %s", error.what());
    }
  });
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::stopDvsPlot() {
  plotRunning = false;
  if (plotThread.joinable()) plotThread.join();
}

template <class ReaderWriter>
std::vector<tarsk::event::OutputEvent> TestboardDriver<ReaderWriter>::read() {
  packets->dispatchPackets();
  std::vector<tarsk::event::OutputEvent> events;
  // No readout values come from this board.
  plexa::drainQueue(chipPort.incoming(), [&events](const plexa::PacketBuffer& packet) {
    TarskModuleCodec::decodeAnswers(packet, events, false);
  });
  // What came before the board went is still returned; the call after raises.
  if (events.empty()) assertReadable();
  return events;
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::assertReadable() {
  // While the stream runs it watches the board; asking the board at every
  // read would poll it as fast as the caller reads.
  readerWriter.isRunning() ? assertStreamAlive() : assertAlive();
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::assertStreamAlive() const {
  const std::string failure = readerWriter.getFailure();
  if (!failure.empty()) {
    throw std::runtime_error(std::string("Board ") + TARSK_TEST_BOARD_NAME + " stopped: " + failure);
  }
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::assertAlive() {
  assertStreamAlive();
  // A module known to be gone is not asked again.
  if (!device || (!device->gone() && device->updateWireOuts())) return;
  readerWriter.stop();
  throw std::runtime_error(std::string("Board ") + TARSK_TEST_BOARD_NAME + " does not answer: it has gone");
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::write(const std::vector<tarsk::event::InputEvent>& events) {
  // Encoding first: a batch with an event that does not fit its word sends nothing.
  const auto runs = TarskModuleCodec::encode(events);
  if (events.empty()) return;
  assertAlive();
  for (const chipkit::WordRun& run : runs) {
    chipPort.sendWords(run);
  }
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::writeConfig(std::uint16_t address, std::uint16_t value) {
  chipPort.sendConfig(address, value);
}

template <class ReaderWriter>
bool TestboardDriver<ReaderWriter>::resetPulse() {
  device->wireInWrite(ResetWire, 0);
  if (!device->updateWireIns()) return false;
  device->wireInWrite(ResetWire, 1);
  return device->updateWireIns();
}

template <class ReaderWriter>
bool TestboardDriver<ReaderWriter>::configure(const std::string& bitfilePath, bool start) {
  if (!device) return false;
  const bool configured = device->configure(bitfilePath);
  pause(configurePause);
  if (!configured) return false;
  // A board that stops answering must not hold the caller for ever.
  bool reset = false;
  for (int attempt = 0; attempt < ResetAttempts && !reset; ++attempt) {
    if (attempt > 0) pause(retryPause);
    reset = resetPulse();
  }
  if (!reset) {
    logger().error("the reset pulse failed %d times", ResetAttempts);
    return false;
  }
  if (start) readerWriter.start();
  return true;
}

template <class ReaderWriter>
bool TestboardDriver<ReaderWriter>::sendReset() {
  return device && resetPulse();
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::readWrite() {
  if (readerWriter.isRunning()) {
    throw std::logic_error("readWrite needs the reader/writer thread to be stopped.");
  }
  assertAlive();
  try {
    readerWriter.singleShotReadWrite();
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(std::string("Board ") + TARSK_TEST_BOARD_NAME + " stopped: " + error.what());
  }
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::setConfig(const tarsk::configuration::TarskConfiguration& config) {
  write(tarsk::event::tarskConfigurationToEvent(config));
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::pulseReadout() {
  chipPort.sendAction(PulseReadout);
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::pulseBias() {
  chipPort.sendAction(PulseBias);
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::assertReset() {
  chipPort.sendAction(AssertReset);
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::deassertReset() {
  chipPort.sendAction(DeassertReset);
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::resetRegisters() {
  chipPort.sendAction(ResetRegisters);
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::writeRoute() {
  assertAlive();
  chipPort.sendRoute(ChipRoute);
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::startBist() {
  bistPort.sendAction(StartBist);
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::writeBistConfig(std::uint16_t address, std::uint16_t value) {
  bistPort.sendConfig(address, value);
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::enableBist() {
  assertAlive();
  plexa::PacketBuilder(BistModuleId, plexa::HdrExtFmt::Plain, plexa::PktFmt::Route)
      .u16(0x0040)
      .u16(0x0101)
      .sendTo(packets->outgoingQueue);
  chipPort.sendRoute(BistRoute);
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::disableBist() {
  assertAlive();
  plexa::PacketBuilder(BistModuleId, plexa::HdrExtFmt::Plain, plexa::PktFmt::Route)
      .u16(0x0000)
      .u16(0x0000)
      .sendTo(packets->outgoingQueue);
  chipPort.sendRoute(ChipRoute);
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::openDavis(const device::DeviceInfo& info) {
  closeDavis();
  davis = std::make_unique<camera::inivation::Davis>(info);
  davis->start();
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::closeDavis() {
  // Taken out first, so that a camera whose stop fails (one unplugged) is
  // still destroyed while its error reaches the caller.
  const auto camera = std::move(davis);
  if (camera) camera->stop();
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::setPauses(std::chrono::milliseconds configure,
                                              std::chrono::milliseconds retry) {
  configurePause = configure;
  retryPause = retry;
}

}  // namespace tarskDevKit

template class tarskDevKit::TestboardDriver<plexa::OkReaderWriter<opalkelly::OpalKellyDevice>>;
