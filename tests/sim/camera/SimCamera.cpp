/*
 * Emulates a camera that one Session at a time opens, configures, starts and drains. Containers
 * travel from emit through queue into the pending deque, and dataGet hands them out in order while
 * acquisition runs. Two locks split the state: mutex covers claim, attachment, recorded
 * configuration and the refusal counters, dataMutex covers acquisition, the queue and the
 * callbacks. They are never held together, so no lock order has to be kept. Every change that can
 * end a wait signals dataReady, on which data gets, the acquisition thread and awaitWaitingGet all
 * sleep.
 */
#include "sim/camera/SimCamera.h"

#include <climits>

namespace simcaer {

namespace {

// Not an event type: it marks a slot that emit fills with a null packet pointer.
constexpr std::int16_t absentPacket = -1;
constexpr std::int16_t specialEventType = 0;
constexpr std::int16_t polarityEventType = 1;
constexpr std::int16_t frameEventType = 2;

// The module and parameter that configSet watches to switch dataGet between waiting and returning
// at once.
constexpr std::int8_t hostDataExchange = -2;
constexpr std::uint8_t blockingParameter = 1;

// A polarity event as the library's data word: x in bits 17-31, y in bits
// 2-16, the polarity in bit 1 and the valid mark in bit 0.
std::uint32_t polarityWord(std::uint32_t x, std::uint32_t y, bool polarity, bool valid) {
  // Nothing is masked, so x and y must stay below 32768; a larger y would spill into x. For x 20,
  // y 10, polarity off and valid, the word is 0x280029.
  return (x << 17) | (y << 2) | (polarity ? 2U : 0U) | (valid ? 1U : 0U);
}

struct KindData {
  const char* text;
  std::uint16_t deviceType;
  std::int16_t sizeX, sizeY;
  std::int16_t firmware, logic;
  bool master;
};

KindData kindData(CameraKind kind) {
  switch (kind) {
    case CameraKind::Davis240:
      return {"DAVIS240", 4, 240, 180, 6, 18, true};
    case CameraKind::Davis346:
      return {"DAVIS346", 4, 346, 260, 6, 18, true};
    case CameraKind::DvXplorer:
      return {"DVXplorer", 8, 640, 480, 7, 9, false};
  }
  // Reached only for a value that is none of the enumerators.
  return {"", 0, 0, 0, 0, 0, false};
}

}  // namespace

// Holds the camera's claim for as long as it lives, and shares ownership so that the camera
// outlasts it.
class SimCamera::Session : public libcaer::backend::Device {
 public:
  Session(std::shared_ptr<SimCamera> camera, std::uint16_t deviceId)
      : camera(std::move(camera)), id(deviceId) {}
  ~Session() override {
    // Stop before release: the next open must not find the acquisition thread or queued containers
    // of this session.
    camera->dataStop();
    camera->release();
  }

  std::string toString() const override {
    return std::string(kindData(camera->cameraKind).text) + " ID-" + std::to_string(id) + " SN-" +
           camera->serialNumber + " [" + std::to_string(camera->busNumber) + ":" +
           std::to_string(camera->deviceAddress) + "]";
  }
  bool sendDefaultConfig() override {
    std::lock_guard lock(camera->mutex);
    if (!camera->isAttached) return false;
    // Only counted: it adds nothing to the recorded writes, and configGet answers as before.
    ++camera->defaultConfigs;
    return true;
  }
  bool configSet(std::int8_t modAddr, std::uint8_t paramAddr, std::uint32_t param) override {
    return camera->configSet(modAddr, paramAddr, param);
  }
  bool configGet(std::int8_t modAddr, std::uint8_t paramAddr, std::uint32_t* param) override {
    return camera->configGet(modAddr, paramAddr, param);
  }
  bool dataStart(const libcaer::backend::DataCallbacks& callbacks) override {
    return camera->dataStart(callbacks);
  }
  bool dataStop() override { return camera->dataStop(); }
  libcaer::backend::DataGetResult dataGet() override { return camera->dataGet(); }
  libcaer::backend::CameraInfo cameraInfo() const override {
    const auto data = kindData(camera->cameraKind);
    libcaer::backend::CameraInfo info;
    info.deviceID = id;
    info.deviceSerialNumber = camera->serialNumber;
    info.deviceUSBBusNumber = camera->busNumber;
    info.deviceUSBDeviceAddress = camera->deviceAddress;
    info.firmwareVersion = data.firmware;
    info.logicVersion = data.logic;
    info.deviceIsMaster = data.master;
    info.dvsSizeX = data.sizeX;
    info.dvsSizeY = data.sizeY;
    return info;
  }

 private:
  std::shared_ptr<SimCamera> camera;
  std::uint16_t id;
};

SimCamera::SimCamera(CameraKind kind, std::string serial, std::uint8_t bus, std::uint8_t address)
    : cameraKind(kind), serialNumber(std::move(serial)), busNumber(bus), deviceAddress(address) {}

SimCamera::~SimCamera() {
  // Joins the acquisition thread, which uses this object; destroying a std::thread that is still
  // joinable would end the program.
  dataStop();
  for (auto* container : pending) caerEventPacketContainerFree(container);
}

std::uint16_t SimCamera::deviceType() const { return kindData(cameraKind).deviceType; }

bool SimCamera::claimed() const {
  std::lock_guard lock(mutex);
  return isClaimed;
}

bool SimCamera::acquiring() const {
  std::lock_guard lock(dataMutex);
  // After an unplug isAcquiring stays set until dataStop, so the shutdown has to be checked too.
  return isAcquiring && !shutDown;
}

bool SimCamera::attached() const {
  std::lock_guard lock(mutex);
  return isAttached;
}

std::vector<CameraConfigWrite> SimCamera::configWrites() const {
  std::lock_guard lock(mutex);
  return writes;
}

int SimCamera::defaultConfigCount() const {
  std::lock_guard lock(mutex);
  return defaultConfigs;
}

int SimCamera::dataStartCount() const {
  std::lock_guard lock(mutex);
  return dataStarts;
}

std::uint16_t SimCamera::openedId() const {
  std::lock_guard lock(mutex);
  return lastId;
}

std::vector<std::vector<RawPacket>> SimCamera::pattern() {
  std::vector<RawCameraEvent> first;
  std::vector<RawCameraEvent> second;
  for (std::uint32_t k = 0; k < 12; ++k) {
    const bool valid = k != 3;
    // Timestamps run 100, 200 and so on up to 1100; the twelfth is negative instead of 1200. Event
    // 3, at x 50 and y 25, is the one without the valid mark.
    const std::int32_t timestamp = k == 11 ? INT32_MIN + 5 : static_cast<std::int32_t>(100 * (k + 1));
    const RawCameraEvent event{polarityWord(20 + 10 * k, 10 + 5 * k, k % 2 == 1, valid), timestamp};
    (k < 6 ? first : second).push_back(event);
  }
  // The second container puts a null packet and a frame packet ahead of its polarity events. The
  // frame's word looks like a valid event at (1, 1), so a reader has to go by the packet's type.
  return {
      {{specialEventType, {{0x12345U, 50}}}, {polarityEventType, first}},
      {{absentPacket, {}},
       {frameEventType, {{polarityWord(1, 1, true, true), 650}}},
       {polarityEventType, second}},
  };
}

void SimCamera::emit(const std::vector<RawPacket>& packets) {
  auto* container = new caer_event_packet_container;
  for (const auto& raw : packets) {
    if (raw.eventType == absentPacket) {
      container->packets.push_back(nullptr);
      continue;
    }
    auto* packet = new caer_event_packet_header;
    packet->eventType = raw.eventType;
    for (const auto& event : raw.events) packet->events.push_back({event.word, event.timestamp});
    container->packets.push_back(packet);
  }
  // Ownership passes on here: queue either keeps the container for a data get or frees it.
  queue(container);
}

void SimCamera::playPatternOnStart(bool play) {
  std::lock_guard lock(mutex);
  playPattern = play;
}

void SimCamera::refuseDataStarts(int count) {
  std::lock_guard lock(mutex);
  refusedStartsLeft = count;
}

void SimCamera::refuseConfigWrites(int count) {
  std::lock_guard lock(mutex);
  refusedWritesLeft = count;
}

void SimCamera::refuseDataStops(int count) {
  std::lock_guard lock(mutex);
  refusedStopsLeft = count;
}

void SimCamera::failDataGets(int count) {
  std::lock_guard lock(dataMutex);
  failedGetsLeft = count;
  // Wakes a get that is already blocked, whose wait also ends on a pending failure.
  dataReady.notify_all();
}

void SimCamera::awaitWaitingGet() const {
  std::unique_lock<std::mutex> lock(dataMutex);
  dataReady.wait(lock,
                 [this] { return waitingGetCount > 0 && blockingGets && isAcquiring && pending.empty(); });
}

void SimCamera::unplug() {
  {
    std::lock_guard lock(mutex);
    isAttached = false;
  }
  std::thread ending;
  {
    std::lock_guard lock(dataMutex);
    shutDown = true;
    // Taken out under the same lock that sets shutDown, so a dataStop called from the shutdown
    // callback finds no thread to join instead of joining itself. The join comes after the lock is
    // released, as the thread needs dataMutex to wake.
    ending = std::move(acquisition);
    dataReady.notify_all();
  }
  // Returns once the shutdown callback has run.
  if (ending.joinable()) ending.join();
}

std::unique_ptr<libcaer::backend::Device> SimCamera::open(std::uint16_t deviceId) {
  {
    std::lock_guard lock(mutex);
    // One session at a time, and none after an unplug, which is final. A failed open leaves the
    // last id as it was.
    if (isClaimed || !isAttached) return nullptr;
    isClaimed = true;
    lastId = deviceId;
  }
  // shared_from_this requires the camera to be owned by a std::shared_ptr.
  return std::make_unique<Session>(shared_from_this(), deviceId);
}

void SimCamera::release() {
  std::lock_guard lock(mutex);
  isClaimed = false;
}

bool SimCamera::configSet(std::int8_t module, std::uint8_t parameter, std::uint32_t value) {
  {
    std::lock_guard lock(mutex);
    if (!isAttached) return false;
    if (refusedWritesLeft > 0) {
      --refusedWritesLeft;
      return false;
    }
    // The list keeps every accepted write in order, repeats included, while the map keeps the
    // latest value for configGet.
    writes.push_back({module, parameter, value});
    values[{module, parameter}] = value;
  }
  if (module == hostDataExchange && parameter == blockingParameter) {
    // A get that waits because gets block stops waiting once they do not.
    std::lock_guard lock(dataMutex);
    blockingGets = value != 0;
    dataReady.notify_all();
  }
  return true;
}

bool SimCamera::configGet(std::int8_t module, std::uint8_t parameter, std::uint32_t* value) const {
  std::lock_guard lock(mutex);
  if (!isAttached) return false;
  // A parameter never written reads as 0 and still succeeds.
  const auto found = values.find({module, parameter});
  *value = found == values.end() ? 0 : found->second;
  return true;
}

bool SimCamera::dataStart(const libcaer::backend::DataCallbacks& given) {
  bool play = false;
  {
    std::lock_guard lock(mutex);
    if (!isAttached) return false;
    // Counts attempts, including those refused below or made while already acquiring.
    ++dataStarts;
    if (refusedStartsLeft > 0) {
      --refusedStartsLeft;
      return false;
    }
    play = playPattern;
  }
  {
    std::lock_guard lock(dataMutex);
    if (isAcquiring) return false;
    isAcquiring = true;
    callbacks = given;
    acquisition = std::thread([this] {
      std::unique_lock<std::mutex> lock(dataMutex);
      dataReady.wait(lock, [this] { return shutDown || !isAcquiring; });
      // The callback is for an unplug during acquisition only; an ordinary stop ends the thread
      // quietly.
      if (!shutDown || !isAcquiring) return;
      const auto notify = callbacks;
      // The callback runs unlocked on a copy, so it may itself call dataGet or dataStop without
      // deadlock.
      lock.unlock();
      if (notify.dataShutdownNotify != nullptr) notify.dataShutdownNotify(notify.dataShutdownUserPtr);
    });
  }
  // Must follow the block above: queue takes dataMutex itself and discards containers unless
  // acquisition is on.
  if (play) {
    for (const auto& container : pattern()) emit(container);
  }
  return true;
}

bool SimCamera::dataStop() {
  bool refused = false;
  {
    std::lock_guard lock(mutex);
    if (refusedStopsLeft > 0) {
      --refusedStopsLeft;
      // A refusal changes only the answer; the stop below is carried out in full. Stopping when
      // nothing runs is harmless.
      refused = true;
    }
  }
  std::thread ending;
  {
    std::lock_guard lock(dataMutex);
    isAcquiring = false;
    ending = std::move(acquisition);
    // Releases both the acquisition thread, joined below without the lock, and any blocked get,
    // which then returns empty.
    dataReady.notify_all();
    for (auto* container : pending) caerEventPacketContainerFree(container);
    pending.clear();
  }
  if (ending.joinable()) ending.join();
  return !refused;
}

libcaer::backend::DataGetResult SimCamera::dataGet() {
  std::unique_lock<std::mutex> lock(dataMutex);
  // A blocking get waits as the library's does: until a container is queued
  // or acquisition ends, with no time limit of its own.
  ++waitingGetCount;
  // Lets awaitWaitingGet look again. It can take the lock only once the wait below has given it
  // up, so it sees a get that really waits.
  dataReady.notify_all();
  dataReady.wait(lock, [this] {
    return !blockingGets || !pending.empty() || shutDown || !isAcquiring || failedGetsLeft > 0;
  });
  --waitingGetCount;
  // Armed failures are used up only while acquiring; a get after a stop or unplug returns empty
  // without an error.
  if (isAcquiring && !shutDown && failedGetsLeft > 0) {
    --failedGetsLeft;
    return {nullptr, true};
  }
  // Containers still queued at an unplug are not delivered; dataStop frees them.
  if (pending.empty() || shutDown) return {};
  auto* container = pending.front();
  pending.pop_front();
  // The caller now owns the container and has to free it.
  return {container, false};
}

void SimCamera::queue(caerEventPacketContainer container) {
  std::lock_guard lock(dataMutex);
  if (!isAcquiring || shutDown) {
    caerEventPacketContainerFree(container);
    return;
  }
  pending.push_back(container);
  dataReady.notify_all();
}

}  // namespace simcaer
