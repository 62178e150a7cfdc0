#include "camera/inivation/CameraReader.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "libcaer/Cameras.h"
#include "vessa/Logger.h"
#include "vessa/ProcessEnd.h"

namespace camera::inivation::detail {

namespace {

const vessa::Logger& logger() {
  static constinit const vessa::Logger category{"camera::inivation::CameraReader"};
  return category;
}

}  // namespace

event::DvsEvent decodePolarityEvent(std::uint32_t data, std::int32_t timestamp) noexcept {
  event::DvsEvent decoded;
  decoded.x = static_cast<std::uint16_t>(data >> 17);
  decoded.y = static_cast<std::uint16_t>((data >> 2) & 0x7FFFU);
  decoded.polarity = ((data >> 1) & 1U) != 0;
  decoded.timestamp = timestamp;
  return decoded;
}

std::vector<event::DvsEvent> polarityEvents(const libcaer::events::EventPacketContainer& container) {
  std::vector<event::DvsEvent> events;
  for (const auto& packet : container) {
    if (!packet || packet->getEventType() != POLARITY_EVENT) continue;
    for (const auto& raw : *packet) events.push_back(decodePolarityEvent(raw.data, raw.timestamp));
  }
  return events;
}

CameraReader::CameraReader(const libcaer::devices::device& device, DvsEventSourceNode& sourceNode)
    : device(device), sourceNode(sourceNode) {}

CameraReader::~CameraReader() { shutdown(); }

void CameraReader::shutdown() noexcept {
  enlistment.discharge();
  std::lock_guard control(controlMutex);
  endPlay();
  {
    std::lock_guard state(stateMutex);
    quitting = true;
  }
  stateChanged.notify_all();
  // The reader only puts batches into channels, so it never runs this itself.
  if (thread.joinable()) thread.join();
}

void CameraReader::start() {
  std::lock_guard control(controlMutex);
  if (isRunning.load()) return;
  endPlay();  // a run that ended by itself
  reportFailure();
  if (!thread.joinable()) {
    // The process's end shuts down a reader whose camera is never closed; a
    // start after it would wait for a thread that never serves.
    enlistment = vessa::enlistThread(this, vessa::ThreadRank::board, [](void* self) noexcept {
      static_cast<CameraReader*>(self)->shutdown();
    });
    if (!enlistment) {
      throw std::runtime_error(device.toString() + ": the process is ending.");
    }
    thread = std::thread([this] { serve(); });
  }
  std::optional<std::string> refused;
  {
    std::unique_lock state(stateMutex);
    isRunning.exchange(true);
    playWanted = true;
    startAnswered = false;
    stateChanged.notify_all();
    stateChanged.wait(state, [this] { return startAnswered; });
    refused.swap(startFailure);
  }
  if (!refused) return;
  endPlay();
  if (unplugged.load()) reportFailure();
  throw std::runtime_error(*refused);
}

void CameraReader::stop() {
  std::lock_guard control(controlMutex);
  endPlay();
  reportFailure();
}

void CameraReader::usbShutdownHandler(void* reader) noexcept {
  auto* self = static_cast<CameraReader*>(reader);
  // Only an acquisition that ends while the reader wants data is an unplug;
  // the reader's own stop may end it too.
  if (self->isRunning.exchange(false)) self->unplugged.store(true);
}

void CameraReader::endPlay() noexcept {
  isRunning.exchange(false);
  // The reader sleeps in its blocking data get until a container comes or
  // acquisition ends: ending acquisition here wakes it at once. An unplugged
  // camera's acquisition has ended already.
  if (takeAcquisition() && !unplugged.load()) {
    try {
      device.dataStop();
    } catch (const std::exception& error) {
      logger().fatal("reader ended: %s", error.what());
      std::lock_guard state(stateMutex);
      failure = error.what();
    }
  }
  std::unique_lock state(stateMutex);
  stateChanged.wait(state, [this] { return !playing && !playWanted; });
}

bool CameraReader::takeAcquisition() noexcept {
  std::lock_guard state(stateMutex);
  return std::exchange(acquisitionOpen, false);
}

void CameraReader::reportFailure() {
  if (unplugged.load()) throw std::runtime_error(device.toString() + ": the camera was unplugged.");
  // A library error is reported once: it may have passed, and the next start
  // must be free to try again.
  std::optional<std::string> reported;
  {
    std::lock_guard state(stateMutex);
    reported.swap(failure);
  }
  if (reported) throw std::runtime_error(*reported);
}

void CameraReader::serve() noexcept {
  std::unique_lock state(stateMutex);
  while (true) {
    stateChanged.wait(state, [this] { return playWanted || quitting; });
    if (quitting) return;
    playWanted = false;
    playing = true;
    state.unlock();
    play();
    state.lock();
    isRunning.store(false);
    playing = false;
    stateChanged.notify_all();
  }
}

void CameraReader::play() noexcept {
  std::optional<std::string> refused;
  try {
    startAcquisition();
  } catch (const std::exception& error) {
    refused = error.what();
  } catch (...) {
    refused = device.toString() + ": failed to start data transfer.";
  }
  // A camera that refuses even a read has gone while it was stopped: no
  // acquisition ran whose end could have said so.
  if (refused && !answers()) unplugged.store(true);
  {
    std::lock_guard state(stateMutex);
    startFailure = refused;
    startAnswered = true;
    acquisitionOpen = !refused;
  }
  stateChanged.notify_all();
  if (refused) return;

  try {
    readUntilStopped();
  } catch (const std::exception& error) {
    logger().fatal("reader ended: %s", error.what());
    std::lock_guard state(stateMutex);
    failure = error.what();
  } catch (...) {
    logger().fatal("reader ended by an unknown error");
    std::lock_guard state(stateMutex);
    failure = device.toString() + ": the reader ended by an unknown error.";
  }
}

void CameraReader::startAcquisition() {
  device.dataStart(nullptr, nullptr, nullptr, &CameraReader::usbShutdownHandler, this);
  try {
    device.configSet(CAER_HOST_CONFIG_DATAEXCHANGE, CAER_HOST_CONFIG_DATAEXCHANGE_BLOCKING, 1);
  } catch (...) {
    stopAcquisitionQuietly();
    throw;
  }
}

void CameraReader::readUntilStopped() {
  try {
    while (isRunning.load()) {
      const auto container = device.dataGet();
      if (!container) continue;
      sourceNode.write(polarityEvents(*container));
    }
  } catch (...) {
    // Acquisition runs, unless a stop has ended it: it ends here whatever
    // ended the loop.
    if (takeAcquisition()) stopAcquisitionQuietly();
    throw;
  }
  // Whoever takes the running acquisition stops it: a stop that woke the
  // reader has done so already. An unplugged camera's acquisition has ended
  // by itself; stopping it is then refused and changes nothing.
  if (takeAcquisition() && !unplugged.load()) device.dataStop();
}

void CameraReader::stopAcquisitionQuietly() noexcept {
  try {
    device.dataStop();
  } catch (const std::exception& error) {
    logger().error("%s", error.what());
  }
}

bool CameraReader::answers() const noexcept {
  try {
    device.configGet(CAER_HOST_CONFIG_DATAEXCHANGE, CAER_HOST_CONFIG_DATAEXCHANGE_BLOCKING);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace camera::inivation::detail
