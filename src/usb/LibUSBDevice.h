#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "vessa/ProcessEnd.h"

struct libusb_context;
struct libusb_device_handle;
struct libusb_transfer;

namespace usb {

// The first four fields of a control setup packet; the length is that of the
// data range a transfer is given.
struct USBSetupPacket {
  std::uint8_t bmRequestType = 0;
  std::uint8_t bRequest = 0;
  std::uint16_t wValue = 0;
  std::uint16_t wIndex = 0;
};

using ByteIterator = std::vector<std::uint8_t>::iterator;
using ConstByteIterator = std::vector<std::uint8_t>::const_iterator;

// What a transfer does when a submission times out.
enum class OnTimeout {
  // Submit it again, up to MaxTimedOutSubmissions times in all; the call then
  // fails. For requests a device answers sooner or later.
  Resubmit,
  // End the call with the bytes moved so far (possibly none). For streams,
  // where no data within the time is an answer.
  Return,
};

// Raised by users of a device whose transfers report it gone, so that its
// owner can tell a board that went away from a transient failure.
class DeviceGone : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One opened USB device, interface 0 claimed, with a libusb context and event
// thread of its own. Transfers are asynchronous underneath and blocking for the
// caller; any number of threads may run transfers at once.
//
// Results of the transfer operations: 0 or more is the number of data bytes
// moved; NoDevice means the device has gone (unplugged); -1 means the
// transfer failed, stalled, was cancelled, or it timed out past its last
// submission; another negative value is libusb's code for a refused first
// submission (LIBUSB_ERROR_INVALID_PARAM also for a control range of more than
// 65535 bytes). Transfers never throw.
class LibUSBDevice {
 public:
  // A call waits at most this many time-outs before it fails.
  static constexpr int MaxTimedOutSubmissions = 5;
  // libusb's LIBUSB_ERROR_NO_DEVICE, for callers that do not include libusb.
  static constexpr int NoDevice = -4;

  LibUSBDevice(unsigned short busNumber, unsigned short deviceAddress);
  LibUSBDevice(const LibUSBDevice&) = delete;
  LibUSBDevice& operator=(const LibUSBDevice&) = delete;
  virtual ~LibUSBDevice();

  int controlWrite(USBSetupPacket setup, ConstByteIterator first, ConstByteIterator last, int timeoutMs);
  int controlRead(USBSetupPacket setup, ByteIterator first, ByteIterator last, int timeoutMs);
  int bulkWrite(unsigned char endpoint, ConstByteIterator first, ConstByteIterator last, int timeoutMs,
                OnTimeout onTimeout = OnTimeout::Resubmit);
  int bulkRead(unsigned char endpoint, ByteIterator first, ByteIterator last, int timeoutMs,
               OnTimeout onTimeout = OnTimeout::Resubmit);
  // A read that interruptPendingReads can end early with the bytes it has
  // (possibly none). While `interrupt` is set it is not submitted at all and
  // returns 0; the caller clears it.
  int interruptibleBulkRead(unsigned char endpoint, ByteIterator first, ByteIterator last, int timeoutMs,
                            const std::atomic<bool>& interrupt);

  // Ends every pending transfer on the endpoint with -1 at once; a pending
  // call returns instead of waiting for a board that does not answer.
  void cancelPendingTransfers(unsigned char endpoint);
  // Ends every pending interruptible read on the endpoint at once with the
  // bytes it has received. Set the read's interrupt flag first: a read that
  // is about to start then does not wait either.
  void interruptPendingReads(unsigned char endpoint);

  // Whether the device has gone: known once a transfer found it gone, and
  // otherwise asked with the standard status request, which a device that
  // is still attached answers (or stalls) while one that has gone is refused
  // at once. A device that does not answer in time counts as attached. Any
  // thread may ask, beside running transfers.
  bool hasGone();
  // Whether a transfer has found the device gone; asks nothing.
  bool foundGone() const noexcept { return deviceGone.load(); }

 private:
  struct PendingCall;
  static void completionCallback(libusb_transfer* transfer);
  int submitAndWait(libusb_transfer* transfer, PendingCall& call);
  void finish(PendingCall& call, int result);
  void eventLoop();
  void stopEventThread() noexcept;

  std::thread eventThread;
  std::atomic<bool> running{false};
  // Set by the first transfer that found the device gone; it does not come
  // back under this handle.
  std::atomic<bool> deviceGone{false};
  libusb_context* context = nullptr;
  libusb_device_handle* handle = nullptr;
  // Calls whose transfer is submitted and not yet finished.
  std::mutex pendingMutex;
  std::set<PendingCall*> pendingCalls;
  // Last, so that it goes first, after the destructor has discharged it.
  vessa::ThreadEnlistment enlistment;
};

}  // namespace usb
