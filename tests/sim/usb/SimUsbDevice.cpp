#include "sim/usb/SimUsbDevice.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace sim::usb {

std::uint16_t readLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

std::uint32_t readLe32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

namespace {

struct BusWake {
  std::atomic<std::uint64_t> changes{0};
  std::atomic<int> sleepers{0};
  std::mutex mutex;
  std::condition_variable signal;
};

// Never destroyed: event threads may still sleep on it as the process ends.
BusWake& busWake() {
  static BusWake* const wake = new BusWake;
  return *wake;
}

}  // namespace

void notifyBusChange() {
  BusWake& wake = busWake();
  wake.changes.fetch_add(1);
  // A sleeper counts itself under the lock before it looks at the count, so
  // a change that sees none is seen by the sleeper's own look.
  if (wake.sleepers.load() == 0) return;
  { std::lock_guard lock(wake.mutex); }
  wake.signal.notify_all();
}

std::uint64_t busChanges() { return busWake().changes.load(); }

void waitForBusChange(std::uint64_t seen, std::chrono::steady_clock::time_point until) {
  BusWake& wake = busWake();
  std::unique_lock lock(wake.mutex);
  wake.sleepers.fetch_add(1);
  wake.signal.wait_until(lock, until, [&] { return wake.changes.load() != seen; });
  wake.sleepers.fetch_sub(1);
}

SimUsbDevice::SimUsbDevice(std::uint16_t vendorId, std::uint16_t productId, std::string serialNumber)
    : vendor(vendorId), product(productId), serial(std::move(serialNumber)) {
  ++live;
}

SimUsbDevice::~SimUsbDevice() { --live; }

std::atomic<long> SimUsbDevice::live{0};

long SimUsbDevice::liveCount() { return live.load(); }

void SimUsbDevice::failTransfer(int n) {
  std::lock_guard lock(engineMutex);
  failAt = submittedCount + n;
}

void SimUsbDevice::leaveUnanswered(int count) {
  std::lock_guard lock(engineMutex);
  unansweredLeft = count;
}

void SimUsbDevice::shortenInTransfers(std::size_t maxBytes, int count) {
  std::lock_guard lock(engineMutex);
  shortBytes = maxBytes;
  shortLeft = count;
}

void SimUsbDevice::beforeNextSubmission(std::function<void()> hook) {
  std::lock_guard lock(engineMutex);
  submissionHook = std::move(hook);
}

void SimUsbDevice::runSubmissionHook() {
  std::function<void()> hook;
  {
    std::lock_guard lock(engineMutex);
    hook = std::exchange(submissionHook, {});
  }
  if (hook) hook();
}

void SimUsbDevice::unplugAtTransfer(int n) {
  std::lock_guard lock(engineMutex);
  unplugAt = submittedCount + n;
}

std::vector<TransferRecord> SimUsbDevice::transfers() const {
  std::lock_guard lock(engineMutex);
  return {log.begin(), log.end()};
}

std::size_t SimUsbDevice::transferCount() const {
  std::lock_guard lock(engineMutex);
  return loggedCount;
}

std::vector<TransferRecord> SimUsbDevice::controlTransfers(std::uint8_t request) const {
  std::lock_guard lock(engineMutex);
  std::vector<TransferRecord> matching;
  std::copy_if(log.begin(), log.end(), std::back_inserter(matching), [request](const TransferRecord& record) {
    return record.endpoint == 0 && record.setup.request == request;
  });
  return matching;
}

void SimUsbDevice::clearTransfers() {
  std::lock_guard lock(engineMutex);
  log.clear();
  loggedCount = 0;
}

void SimUsbDevice::setLocation(std::uint8_t busNumber, std::uint8_t address) {
  bus = busNumber;
  deviceAddress = address;
}

bool SimUsbDevice::claim(int interfaceNumber, const void* owner) {
  bool inserted = false;
  {
    std::lock_guard lock(engineMutex);
    const auto [entry, added] = claims.emplace(interfaceNumber, owner);
    if (!added && entry->second != owner) return false;
    inserted = added;
  }
  if (inserted) claimed();
  return true;
}

void SimUsbDevice::release(int interfaceNumber, const void* owner) {
  std::lock_guard lock(engineMutex);
  const auto entry = claims.find(interfaceNumber);
  if (entry != claims.end() && entry->second == owner) {
    claims.erase(entry);
  }
}

void SimUsbDevice::releaseAll(const void* owner) {
  std::lock_guard lock(engineMutex);
  std::erase_if(claims, [owner](const auto& entry) { return entry.second == owner; });
}

TransferFate SimUsbDevice::submitted(TransferRecord record, bool in) {
  std::lock_guard lock(engineMutex);
  if (log.size() == MaxLoggedTransfers) {
    log.pop_front();
  }
  log.push_back(std::move(record));
  ++loggedCount;
  ++submittedCount;
  TransferFate fate;
  fate.fail = submittedCount == failAt;
  fate.unplug = submittedCount == unplugAt;
  if (unansweredLeft > 0) {
    --unansweredLeft;
    fate.unanswered = true;
  }
  if (in && shortLeft > 0) {
    --shortLeft;
    fate.inLimit = shortBytes;
  }
  return fate;
}

TransferAnswer SimUsbDevice::serveControl(const ControlSetup& setup, const std::uint8_t* dataOut,
                                          std::uint8_t* dataIn, std::optional<std::size_t> inLimit) {
  if (!setup.isIn() || !inLimit) {
    std::lock_guard lock(modelMutex);
    return control(setup, dataOut, dataIn);
  }
  // A short answer: the device's data is cut at the limit.
  std::vector<std::uint8_t> full(setup.length);
  TransferAnswer answer;
  {
    std::lock_guard lock(modelMutex);
    answer = control(setup, dataOut, full.data());
  }
  if (answer.kind == TransferAnswer::Kind::Done) {
    answer.bytes = std::min(answer.bytes, *inLimit);
    std::copy_n(full.begin(), answer.bytes, dataIn);
  }
  return answer;
}

TransferAnswer SimUsbDevice::serveBulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                                       int round, std::optional<std::size_t> inLimit) {
  std::lock_guard lock(modelMutex);
  if ((endpoint & 0x80) == 0) {
    return bulkOut(endpoint, data, length);
  }
  return bulkIn(endpoint, data, inLimit ? std::min(length, *inLimit) : length, round);
}

TransferAnswer SimUsbDevice::bulkOut(std::uint8_t, const std::uint8_t*, std::size_t) {
  return TransferAnswer::stall();
}

TransferAnswer SimUsbDevice::bulkIn(std::uint8_t, std::uint8_t*, std::size_t, int) {
  return TransferAnswer::stall();
}

}  // namespace sim::usb
