/*
 * Stands between the bus engine and a device's model. submitted() logs a transfer and settles its
 * faults; serveControl() and serveBulk() then put it to the virtual control, bulkOut and bulkIn
 * handlers, again for each service. The state has three locks: engineMutex for the log, the fault
 * knobs and the claims, modelMutex while the model answers, and watchMutex for the contexts to
 * wake. A model may call notifyChange() while it answers, because that takes only watchMutex and
 * the wake's own lock.
 */
#include "sim/usb/SimUsbDevice.h"

#include <algorithm>
#include <mutex>
#include <utility>

namespace sim::usb {

std::uint16_t readLe16(const std::uint8_t* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

// Each byte is widened before the shift, since a plain byte becomes a signed int and a top byte of
// 0x80 or more would reach its sign bit. Bytes 78 56 34 12 give 0x12345678.
std::uint32_t readLe32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

void EventWake::notify() {
  count.fetch_add(1);
  // A sleeper counts itself under the lock before it looks at the count, so
  // a change that sees none is seen by the sleeper's own look.
  if (sleepers.load() == 0) return;
  { std::lock_guard lock(mutex); }
  // The empty lock above waits out a sleeper that has tested the count but not yet blocked, so the
  // signal can't fall between the two.
  signal.notify_all();
}

// Returns at once if the count has already moved past `seen`. It doesn't tell a change from the
// deadline, so the caller has to look at both again.
void EventWake::waitForChange(std::uint64_t seen, std::chrono::steady_clock::time_point until) {
  std::unique_lock<std::mutex> lock(mutex);
  sleepers.fetch_add(1);
  signal.wait_until(lock, until, [&] { return count.load() != seen; });
  sleepers.fetch_sub(1);
}

SimUsbDevice::SimUsbDevice(std::uint16_t vendorId, std::uint16_t productId, std::string serialNumber)
    : vendor(vendorId), product(productId), serial(std::move(serialNumber)) {
  ++live;
}

SimUsbDevice::~SimUsbDevice() { --live; }

std::atomic<long> SimUsbDevice::live{0};

long SimUsbDevice::liveCount() { return live.load(); }

void SimUsbDevice::notifyChange() {
  std::lock_guard lock(watchMutex);
  for (const auto& watcher : watchers) {
    if (const auto wake = watcher.lock()) wake->notify();
  }
}

// Dropping expired contexts here and adding a known one only once keeps the list from growing with
// every submission.
void SimUsbDevice::watchedBy(const std::shared_ptr<EventWake>& wake) {
  std::lock_guard lock(watchMutex);
  std::erase_if(watchers, [](const std::weak_ptr<EventWake>& watcher) { return watcher.expired(); });
  const bool known =
      std::any_of(watchers.begin(), watchers.end(),
                  [&](const std::weak_ptr<EventWake>& watcher) { return watcher.lock() == wake; });
  if (!known) watchers.push_back(wake);
}

void SimUsbDevice::failTransfer(int n) {
  std::lock_guard lock(engineMutex);
  // After 5 submissions, n = 2 marks number 7. A new call replaces the old mark, and 0 matches
  // nothing, as submitted() counts up before it compares.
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
    // Taking the hook out under the lock makes it run once. It runs after the lock is released, so
    // it may itself call the knobs, which take engineMutex.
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
    // Without the endpoint test, a bulk record with a default setup would match request 0.
    return record.endpoint == 0 && record.setup.request == request;
  });
  return matching;
}

void SimUsbDevice::clearTransfers() {
  std::lock_guard lock(engineMutex);
  log.clear();
  // submittedCount stays as it is, so marks set by failTransfer() and unplugAtTransfer() still hit
  // the transfer they were meant for.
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
    // emplace leaves an existing claim alone: the same owner succeeds again without a second
    // claimed() call, another owner is refused.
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
  // Only IN transfers use up this knob; an OUT transfer in between leaves it untouched.
  if (in && shortLeft > 0) {
    --shortLeft;
    fate.inLimit = shortBytes;
  }
  return fate;
}

TransferAnswer SimUsbDevice::serveControl(const ControlSetup& setup, const std::uint8_t* dataOut,
                                          std::uint8_t* dataIn, std::optional<std::size_t> inLimit) {
  ++services;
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
  // With a limit of 8, an 18-byte answer delivers 8 bytes. A stalled or pending answer leaves the
  // caller's buffer untouched.
  if (answer.kind == TransferAnswer::Kind::Done) {
    answer.bytes = std::min(answer.bytes, *inLimit);
    std::copy_n(full.begin(), answer.bytes, dataIn);
  }
  return answer;
}

TransferAnswer SimUsbDevice::serveBulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t length,
                                       int round, std::optional<std::size_t> inLimit) {
  ++services;
  std::lock_guard lock(modelMutex);
  if ((endpoint & 0x80) == 0) {
    return bulkOut(endpoint, data, length);
  }
  // The limit lowers what the model is asked for, whereas serveControl() cuts the finished answer.
  return bulkIn(endpoint, data, inLimit ? std::min(length, *inLimit) : length, round);
}

TransferAnswer SimUsbDevice::bulkOut(std::uint8_t, const std::uint8_t*, std::size_t) {
  return TransferAnswer::stall();
}

TransferAnswer SimUsbDevice::bulkIn(std::uint8_t, std::uint8_t*, std::size_t, int) {
  return TransferAnswer::stall();
}

}  // namespace sim::usb
