#include "camera/inivation/CameraReader.h"

#include <log4cpp/Category.hh>

#include <exception>
#include <stdexcept>
#include <utility>

#include "libcaer/Cameras.h"

namespace camera::inivation::detail {

namespace {

log4cpp::Category& logger() { return log4cpp::Category::getInstance("camera::inivation::CameraReader"); }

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
  std::lock_guard lock(controlMutex);
  joinReader();
}

void CameraReader::start() {
  std::lock_guard lock(controlMutex);
  if (isRunning.load()) return;
  joinReader();  // a reader that ended by itself
  reportFailure();
  isRunning.exchange(true);
  thread = std::thread([this] { run(); });
}

void CameraReader::stop() {
  std::lock_guard lock(controlMutex);
  joinReader();
  reportFailure();
}

void CameraReader::usbShutdownHandler(void* reader) noexcept {
  auto* self = static_cast<CameraReader*>(reader);
  // Only an acquisition that ends while the reader wants data is an unplug;
  // the reader's own stop may end it too.
  if (self->isRunning.exchange(false)) self->unplugged.store(true);
}

void CameraReader::joinReader() noexcept {
  isRunning.exchange(false);
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

void CameraReader::reportFailure() {
  if (unplugged.load()) throw std::runtime_error(device.toString() + ": the camera was unplugged.");
  // A library error is reported once: it may have passed, and the next start
  // must be free to try again.
  std::optional<std::string> reported;
  {
    std::lock_guard lock(failureMutex);
    reported.swap(failure);
  }
  if (reported) throw std::runtime_error(*reported);
}

void CameraReader::run() noexcept {
  try {
    readUntilStopped();
  } catch (const std::exception& error) {
    logger().fatal("reader ended: %s", error.what());
    std::lock_guard lock(failureMutex);
    failure = error.what();
  } catch (...) {
    logger().fatal("reader ended by an unknown error");
    std::lock_guard lock(failureMutex);
    failure = device.toString() + ": the reader ended by an unknown error.";
  }
  isRunning.store(false);
}

void CameraReader::readUntilStopped() {
  device.dataStart(nullptr, nullptr, nullptr, &CameraReader::usbShutdownHandler, this);
  try {
    device.configSet(CAER_HOST_CONFIG_DATAEXCHANGE, CAER_HOST_CONFIG_DATAEXCHANGE_BLOCKING, 1);
    while (isRunning.load()) {
      const auto container = device.dataGet();
      if (!container) continue;
      sourceNode.write(polarityEvents(*container));
    }
  } catch (...) {
    // Acquisition runs: it ends here whatever ended the loop.
    try {
      device.dataStop();
    } catch (const std::exception& error) {
      logger().error("%s", error.what());
    }
    throw;
  }
  // An unplugged camera's acquisition has ended already; stopping it is then
  // refused and changes nothing.
  if (!unplugged.load()) device.dataStop();
}

}  // namespace camera::inivation::detail
