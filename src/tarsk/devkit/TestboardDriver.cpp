/*
 * Turns chip events and control calls into packets for the FPGA's modules, and the answers back
 * into events. Outgoing traffic goes through module ports that share one outgoing queue; incoming
 * packets are sorted by module id into queues, which read drains and decodes. Checks of the
 * board's state come before traffic, a stricter one for writes than for reads. An optional plot
 * thread calls read in a loop, and an optional Davis camera runs beside it. Both are ended in the
 * destructor before the members they use go.
 */
#include "tarsk/devkit/TestboardDriver.h"

#include <stdexcept>
#include <utility>

#include "camera/inivation/Davis.h"
#include "plexa/PacketBuilder.h"
#include "tarsk/devkit/PlexaModule.h"
#include "tarsk/event/Translation.h"
#include "vessa/Logger.h"
#include "vessa/ProcessEnd.h"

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
  // Sent through the BIST port to module 5, unlike the codes above, which go to module 2.
  StartBist = 0xF0,
};

// The chip module's route in normal use: writeRoute sends it, and disableBist returns to it after
// enableBist has switched to BistRoute.
constexpr std::uint16_t ChipRoute = 0x0040;
constexpr std::uint16_t BistRoute = 0x0800;
constexpr std::size_t DacChannels = 8;

const vessa::Logger& logger() {
  static constinit const vessa::Logger category{"tarskDevKit::TestboardDriver"};
  return category;
}

}  // namespace

std::vector<plexa::modules::dac::DacLinearChannelSpec> DacChannelSpecs() {
  return std::vector<plexa::modules::dac::DacLinearChannelSpec>(DacChannels, {0.0, 2.5});
}

template <class ReaderWriter>
TestboardDriver<ReaderWriter>::TestboardDriver(const device::DeviceInfo& info,
                                               std::unique_ptr<plexa::Plexa> packets,
                                               std::unique_ptr<opalkelly::OpalKellyDevice> device)
    : OpalKellyBoard(info.getDescription(), std::move(packets), std::move(device),
                     {ConfigurePause, std::chrono::microseconds(0), ResetAttempts, ResetRetryPause}),
      chipPort(ChipModuleId, this->packets->outgoingQueue, [this] { assertWritable(); }),
      bistPort(BistModuleId, this->packets->outgoingQueue, [this] { assertWritable(); }),
      adc(AdcModuleId, this->packets->outgoingQueue, adcQueue, [this] { assertReadable(); }),
      dac(DacChannelSpecs(), this->packets->outgoingQueue, DacModuleId, [this] { assertReadable(); }) {
  // Module 5's answers share the chip port's queue, so one drain in read yields chip and self-test
  // events together. ADC packets get their own queue, which the Adc reads, and never show up in
  // read.
  this->packets->setDispatchEntry(ChipModuleId, chipPort.incoming());
  this->packets->setDispatchEntry(BistModuleId, chipPort.incoming());
  this->packets->setDispatchEntry(AdcModuleId, adcQueue);
}

template <class ReaderWriter>
TestboardDriver<ReaderWriter>::~TestboardDriver() {
  // The order matters. Discharging first keeps the process's end from calling back into an object
  // that is being destroyed. The plot thread is joined next, because it reads through the packets
  // and the stream that closeStream then shuts down.
  plotEnlistment.discharge();
  stopDvsPlot();
  closeStream();
  davis.reset();
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::startDvsPlot() {
  // A loop started on a board that cannot answer would only log its end.
  assertReadable();
  std::lock_guard lifecycle(plotMutex);
  // One plot loop at a time.
  if (plotRunning.exchange(true)) return;
  // The thread is stored while plotMutex is held, so a concurrent stop either sees no loop at all
  // or one it can join.
  plotThread = std::thread([this] {
    try {
      // Two things end this loop: plotRunning turning false, seen after at most the current read
      // and a 1 ms sleep, or an exception from read, as when the board no longer answers.
      while (plotRunning) {
        read();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } catch (const std::exception& error) {
      // An exception that left the thread's function would end the whole process through
      // std::terminate, so it is logged here instead.
      logger().fatal("plot loop ended: %s", error.what());
    }
  });
  // Enlisted until the board goes; the process's end stops a loop that
  // still runs then.
  plotEnlistment = vessa::enlistThread(this, vessa::ThreadRank::board, [](void* self) noexcept {
    static_cast<TestboardDriver*>(self)->stopDvsPlot();
  });
  // Without a place on the list nothing would stop the loop at the process's end, so it is ended
  // at once. This calls endPlotLoop and not stopDvsPlot, because plotMutex is already held here
  // and a std::mutex must not be locked twice by one thread.
  if (!plotEnlistment) {
    endPlotLoop();
  }
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::stopDvsPlot() noexcept {
  std::lock_guard lifecycle(plotMutex);
  endPlotLoop();
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::endPlotLoop() noexcept {
  // The flag must fall before the join, or the join would wait for a loop that has no reason to
  // end. A thread never started or already joined is not joinable, so repeated calls do nothing.
  plotRunning = false;
  if (plotThread.joinable()) plotThread.join();
}

template <class ReaderWriter>
std::vector<tarsk::event::OutputEvent> TestboardDriver<ReaderWriter>::read() {
  // Sorts what has arrived into the queues registered in the constructor; without this step the
  // drain below would find only packets left from earlier dispatches.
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
  readerWriter.isRunning() ? assertAlive() : assertAnswering();
  assertConfigured();
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::assertWritable() {
  assertAnswering();
  assertConfigured();
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::write(const std::vector<tarsk::event::InputEvent>& events) {
  // Encoding first: a batch with an event that does not fit its word sends nothing.
  const auto runs = TarskModuleCodec::encode(events);
  // Even an empty batch is refused by a board that cannot take one.
  assertWritable();
  // The runs go out in the codec's order by kind, not in the order of the caller's events: a
  // register read listed before a register write is still sent after it.
  for (const chipkit::WordRun& run : runs) {
    chipPort.sendWords(run);
  }
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::writeConfig(std::uint16_t address, std::uint16_t value) {
  chipPort.sendConfig(address, value);
}

template <class ReaderWriter>
bool TestboardDriver<ReaderWriter>::configure(const std::string& bitfilePath, bool start) {
  return bringUpFpga(bitfilePath, start);
}

template <class ReaderWriter>
bool TestboardDriver<ReaderWriter>::sendReset() {
  return pulseReset();
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::readWrite() {
  // A single shot uses the same reader/writer as the thread, so the two must not overlap. The
  // logic_error is thrown outside the try block and reaches the caller as it is.
  if (readerWriter.isRunning()) {
    throw std::logic_error("readWrite needs the reader/writer thread to be stopped.");
  }
  assertWritable();
  try {
    readerWriter.singleShotReadWrite();
  } catch (const std::runtime_error& error) {
    // Failures of the transfer itself are handed on with their message, to be raised in the form
    // the board base gives a stopped stream.
    raiseStopped(error.what());
  }
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::setConfig(const tarsk::configuration::TarskConfiguration& config) {
  // Going through write gives a configuration the same treatment as a batch of events: a value
  // that does not fit its word is found before anything is sent.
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
  // Routes are sent unchecked, as the modules send theirs at construction.
  assertWritable();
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
  // Checked once for both routes below, since neither checks the board itself. Module 5's route is
  // queued before the chip's, and disableBist keeps the same order with module 5's words set to
  // zero.
  assertWritable();
  plexa::PacketBuilder(BistModuleId, plexa::HdrExtFmt::Plain, plexa::PktFmt::Route)
      .u16(0x0040)
      .u16(0x0101)
      .sendTo(packets->outgoingQueue);
  chipPort.sendRoute(BistRoute);
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::disableBist() {
  assertWritable();
  plexa::PacketBuilder(BistModuleId, plexa::HdrExtFmt::Plain, plexa::PktFmt::Route)
      .u16(0x0000)
      .u16(0x0000)
      .sendTo(packets->outgoingQueue);
  chipPort.sendRoute(ChipRoute);
}

template <class ReaderWriter>
void TestboardDriver<ReaderWriter>::openDavis(const device::DeviceInfo& info) {
  // Should stopping the old camera fail, the error leaves here and no new camera is opened; the
  // old one is destroyed all the same.
  closeDavis();
  davis = std::make_unique<camera::inivation::Davis>(info);
  // The camera is already stored when it starts, so one whose start raises stays held until
  // closeDavis or the next openDavis.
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
  // Replaces the pauses of 5 s and 500 ms given at construction; the number of reset attempts is
  // left alone.
  bringUp.loadPause = configure;
  bringUp.retryPause = retry;
}

}  // namespace tarskDevKit

// The member definitions are visible only in this source, and the header declares this
// instantiation extern. A driver with another template argument would compile against the header
// but fail to link.
template class tarskDevKit::TestboardDriver<plexa::OkReaderWriter<opalkelly::OpalKellyDevice>>;
