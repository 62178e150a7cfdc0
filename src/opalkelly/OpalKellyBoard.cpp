#include "opalkelly/OpalKellyBoard.h"

#include <stdexcept>
#include <thread>
#include <utility>

#include "vessa/Logger.h"

namespace opalkelly {

namespace {

const vessa::Logger& logger() {
  static constinit const vessa::Logger category{"opalkelly::OpalKellyBoard"};
  return category;
}

constexpr int ResetWire = 0;

}  // namespace

OpalKellyBoard::OpalKellyBoard(std::string boardName, std::unique_ptr<plexa::Plexa> packets,
                               std::unique_ptr<OpalKellyDevice> device, const BringUp& bringUp)
    : packets(std::move(packets)),
      device(std::move(device)),
      readerWriter(this->device.get(), &this->packets->outgoingQueue, &this->packets->incomingQueue),
      bringUp(bringUp),
      boardName(std::move(boardName)) {
  readerWriter.nameBoard(this->boardName);
}

OpalKellyBoard::~OpalKellyBoard() { closeStream(); }

void OpalKellyBoard::closeStream() noexcept {
  readerWriter.sendQueued();
  readerWriter.stop();
}

bool OpalKellyBoard::bringUpFpga(const std::string& bitfilePath, bool start) {
  if (!device) return false;
  bringUpFailed = true;
  // No transfer of the stream may overlap the load or the pulse.
  readerWriter.stop();
  const bool loaded = device->configure(bitfilePath);
  // sleep_for resumes after an interruption until the full pause has passed.
  std::this_thread::sleep_for(bringUp.loadPause);
  if (!loaded) {
    logger().error("Board %s: loading the FPGA from %s failed: %s", boardName.c_str(), bitfilePath.c_str(),
                   loadFailure(bitfilePath).c_str());
    return false;
  }
  // A module that stops answering must not hold the caller for ever.
  bool reset = false;
  int attempts = 0;
  while (!reset && attempts < bringUp.resetAttempts && !device->gone()) {
    if (attempts > 0) std::this_thread::sleep_for(bringUp.retryPause);
    reset = sendResetPulse();
    ++attempts;
  }
  if (!reset) {
    logger().error("Board %s: the reset pulse after loading %s failed %d times%s", boardName.c_str(),
                   bitfilePath.c_str(), attempts, device->gone() ? ": the board has gone" : "");
    return false;
  }
  bringUpFailed = false;
  if (start) readerWriter.start();
  return true;
}

std::string OpalKellyBoard::loadFailure(const std::string& bitfilePath) const {
  if (device->gone()) return "the board does not answer: it has gone";
  if (!readFileBytes(bitfilePath)) return "the file cannot be read";
  if (readConfigBytesFromBitFile(bitfilePath).empty()) return "the file holds no bitstream";
  return "the board did not take it";
}

bool OpalKellyBoard::pulseReset() {
  assertAlive();
  const bool reset = sendResetPulse();
  if (!reset && device && device->gone()) raiseGone();
  return reset;
}

bool OpalKellyBoard::sendResetPulse() {
  if (!device) return false;
  device->wireInWrite(ResetWire, 0);
  if (!device->updateWireIns()) return false;
  std::this_thread::sleep_for(bringUp.pulseLow);
  device->wireInWrite(ResetWire, 1);
  return device->updateWireIns();
}

bool OpalKellyBoard::pulseResetPausingStream() {
  // A stream that ended on its own is not paused but reported.
  assertAlive();
  const bool wasRunning = readerWriter.isRunning();
  readerWriter.stop();
  const bool result = pulseReset();
  if (wasRunning) readerWriter.start();
  return result;
}

void OpalKellyBoard::assertAlive() const {
  // While the stream runs it watches the module and gives the reason itself
  // when it ends; a thread that has ended kept its reason before it said so.
  const bool streaming = readerWriter.isRunning();
  const std::string failure = readerWriter.getFailure();
  if (!failure.empty()) raiseStopped(failure);
  if (!streaming && device && device->gone()) raiseGone();
}

void OpalKellyBoard::assertPresent() const {
  assertAlive();
  if (!readerWriter.isRunning() && device && device->hasGone()) raiseGone();
}

void OpalKellyBoard::assertAnswering() {
  assertAlive();
  if (!device) return;
  // A module known to be gone is not asked again. Only a module that a
  // transfer found gone counts as gone: a fetch that fails for a moment must
  // not end a stream that nothing would restart.
  if (!device->gone() && (device->updateWireOuts() || !device->gone())) return;
  readerWriter.stop();
  raiseGone();
}

void OpalKellyBoard::assertConfigured() const {
  if (bringUpFailed) {
    throw std::runtime_error("Board " + boardName + " is not configured: its FPGA load failed");
  }
}

void OpalKellyBoard::raiseGone() const {
  throw std::runtime_error("Board " + boardName + " does not answer: it has gone");
}

void OpalKellyBoard::raiseStopped(const std::string& reason) const {
  throw std::runtime_error("Board " + boardName + " stopped: " + reason);
}

}  // namespace opalkelly
