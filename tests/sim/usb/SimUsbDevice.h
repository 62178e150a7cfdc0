#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/SimForkSafe.h"

// Devices on the simulated USB bus. Each answers from a small model of its own;
// the bus engine behind the libusb functions asks it about every transfer.
namespace sim::usb {

struct ControlSetup {
  std::uint8_t requestType = 0;
  std::uint8_t request = 0;
  std::uint16_t value = 0;
  std::uint16_t index = 0;
  std::uint16_t length = 0;

  bool isIn() const { return (requestType & 0x80) != 0; }
};

// The wake-up of one libusb context's event handling, which sleeps until
// something changes that may let one of the context's pending transfers
// finish, or until its next deadline, instead of asking the devices over and
// over. A change is a submission, cancellation or interruption in the
// context, or a change of a device it has sent a transfer to (the device has
// data, was unplugged). As with libusb, whose contexts each watch their own
// devices, a change of one context's device leaves the others asleep. Cheap
// while nobody sleeps; any thread may notify, with any lock held.
class EventWake {
 public:
  void notify();
  // The count of changes so far; a sleeper passes the value it saw before it
  // looked at the transfers.
  std::uint64_t changes() const { return count.load(); }
  // Sleeps until a change after `seen` or until `until`.
  void waitForChange(std::uint64_t seen, std::chrono::steady_clock::time_point until);

 private:
  std::atomic<std::uint64_t> count{0};
  std::atomic<int> sleepers{0};
  sim::ForkSafeMutex mutex;
  sim::ForkSafeConditionVariable signal;
};

// How a device answers one service of a transfer.
struct TransferAnswer {
  enum class Kind { Done, Stall, Pending };
  Kind kind = Kind::Done;
  std::size_t bytes = 0;

  static TransferAnswer done(std::size_t bytes) { return {Kind::Done, bytes}; }
  static TransferAnswer stall() { return {Kind::Stall, 0}; }
  static TransferAnswer pending() { return {Kind::Pending, 0}; }
};

// One submitted transfer as the device saw it: endpoint 0 with its setup, or a
// bulk endpoint; the bytes sent for OUT transfers, the bytes asked for IN ones.
struct TransferRecord {
  std::uint8_t endpoint = 0;
  ControlSetup setup;
  std::vector<std::uint8_t> dataOut;
  std::size_t requested = 0;
};

// What the fault knobs decided for one transfer at its submission.
struct TransferFate {
  bool fail = false;
  bool unanswered = false;
  bool unplug = false;
  std::optional<std::size_t> inLimit;
};

class SimUsbDevice {
 public:
  SimUsbDevice(std::uint16_t vendorId, std::uint16_t productId, std::string serialNumber);
  SimUsbDevice(const SimUsbDevice&) = delete;
  SimUsbDevice& operator=(const SimUsbDevice&) = delete;
  virtual ~SimUsbDevice();

  // How many devices exist: attached ones, and detached ones that something
  // still holds (an open device of the program, a transfer in flight).
  static long liveCount();

  std::uint16_t vendorId() const { return vendor; }
  std::uint16_t productId() const { return product; }
  const std::string& serialNumber() const { return serial; }
  std::uint8_t busNumber() const { return bus; }
  std::uint8_t address() const { return deviceAddress; }
  bool attached() const { return isAttached; }

  // Fault knobs. Transfers are counted from the call on, starting at 1.
  // The nth transfer ends with an error.
  void failTransfer(int n);
  // The next `count` transfers get no answer: they time out, are cancelled or
  // end when the device is unplugged.
  void leaveUnanswered(int count);
  // The next `count` IN transfers deliver at most `maxBytes`.
  void shortenInTransfers(std::size_t maxBytes, int count);
  // The device is unplugged as its nth transfer is submitted, which stays
  // pending until the engine sees the device gone.
  void unplugAtTransfer(int n);
  // Runs once on the submitting thread as the next transfer is submitted,
  // before the device takes it: for what lands between a caller's
  // registration of a transfer and its submission.
  void beforeNextSubmission(std::function<void()> hook);
  // libusb_open fails with this libusb error code (0: it succeeds).
  void setOpenError(int libusbError) { openError = libusbError; }
  void setKernelDriverActive(bool active) { kernelDriver = active; }

  // The transfers submitted to the device, in order: the latest
  // MaxLoggedTransfers of them, so that a long run keeps a bounded log.
  static constexpr std::size_t MaxLoggedTransfers = 256;
  std::vector<TransferRecord> transfers() const;
  // Logged transfers on endpoint 0 with the given request code.
  std::vector<TransferRecord> controlTransfers(std::uint8_t request) const;
  // How many transfers were submitted since the device was made or its log
  // cleared, logged or not.
  std::size_t transferCount() const;
  void clearTransfers();
  // How many times the bus asked the device about a transfer: a pending one
  // is asked again each time its context's event handling wakes.
  std::size_t serviceCount() const { return services.load(); }

  // Engine side: the bus and the libusb functions call these.
  void setLocation(std::uint8_t busNumber, std::uint8_t address);
  void setAttached(bool value) {
    isAttached = value;
    notifyChange();
  }
  // Something of the device changed that may let a pending transfer of it
  // finish: wakes the event handling of every context that has sent it a
  // transfer. Any thread may call it, with any lock held.
  void notifyChange();
  // A context that submits a transfer to the device hears its changes from
  // then on, while the context lives.
  void watchedBy(const std::shared_ptr<EventWake>& wake);
  void runSubmissionHook();
  int openErrorCode() const { return openError; }
  bool kernelDriverActive() const { return kernelDriver; }
  bool claim(int interfaceNumber, const void* owner);
  void release(int interfaceNumber, const void* owner);
  void releaseAll(const void* owner);
  TransferFate submitted(TransferRecord record, bool in);
  TransferAnswer serveControl(const ControlSetup& setup, const std::uint8_t* dataOut, std::uint8_t* dataIn,
                              std::optional<std::size_t> inLimit);
  TransferAnswer serveBulk(std::uint8_t endpoint, std::uint8_t* data, std::size_t length, int round,
                           std::optional<std::size_t> inLimit);
  virtual bool hasEndpoint(std::uint8_t endpoint) const = 0;
  // Runs after each completed transfer of this device, with no lock held, so a
  // device may re-enumerate here.
  virtual void afterCompletion() {}

 protected:
  // Runs, with no lock held, when a handle claims interface 0 that no
  // handle held: a host starts a session with the device.
  virtual void claimed() {}

 public:
 protected:
  // The model. Called with `modelMutex` held, in submission order. An IN
  // answer writes at most `setup.length` (control) or `length` (bulk) bytes.
  virtual TransferAnswer control(const ControlSetup& setup, const std::uint8_t* dataOut,
                                 std::uint8_t* dataIn) = 0;
  virtual TransferAnswer bulkOut(std::uint8_t endpoint, const std::uint8_t* data, std::size_t length);
  // `round` counts the services of this transfer, so that a device can let a
  // read wait a moment for data before it answers.
  virtual TransferAnswer bulkIn(std::uint8_t endpoint, std::uint8_t* data, std::size_t length, int round);

  mutable sim::ForkSafeMutex modelMutex;

 private:
  const std::uint16_t vendor;
  const std::uint16_t product;
  const std::string serial;
  std::atomic<std::uint8_t> bus{0};
  std::atomic<std::uint8_t> deviceAddress{0};
  std::atomic<bool> isAttached{false};
  std::atomic<int> openError{0};
  std::atomic<bool> kernelDriver{false};

  static std::atomic<long> live;
  std::atomic<std::size_t> services{0};

  sim::ForkSafeMutex watchMutex;
  std::vector<std::weak_ptr<EventWake>> watchers;

  mutable sim::ForkSafeMutex engineMutex;
  std::map<int, const void*> claims;
  std::deque<TransferRecord> log;
  std::size_t loggedCount = 0;
  int submittedCount = 0;
  int failAt = 0;
  int unplugAt = 0;
  int unansweredLeft = 0;
  int shortLeft = 0;
  std::size_t shortBytes = 0;
  std::function<void()> submissionHook;
};

// Little-endian fields of the simulated devices' own.
std::uint16_t readLe16(const std::uint8_t* bytes);
std::uint32_t readLe32(const std::uint8_t* bytes);

}  // namespace sim::usb
