#include "usb/LibUSBDevice.h"

#include <libusb-1.0/libusb.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <stdexcept>
#include <string>

#include "usb/Contexts.h"
#include "usb/Enumerator.h"
#include "vessa/Logger.h"
#include "vessa/ProcessEnd.h"

namespace usb {

namespace {

const vessa::Logger& logger() {
  static constinit const vessa::Logger category{"usb::LibUSBDevice"};
  return category;
}

constexpr std::size_t SetupBytes = LIBUSB_CONTROL_SETUP_SIZE;
// The event thread rechecks its running flag at least this often, so that a
// wake-up lost to a race with the destructor costs a moment, not a hang.
constexpr long EventWaitMicroseconds = 100000;

struct TransferDeleter {
  void operator()(libusb_transfer* transfer) const { libusb_free_transfer(transfer); }
};
using TransferPtr = std::unique_ptr<libusb_transfer, TransferDeleter>;

TransferPtr allocateTransfer() {
  TransferPtr transfer(libusb_alloc_transfer(0));
  if (!transfer) {
    throw std::bad_alloc();
  }
  return transfer;
}

std::vector<std::uint8_t> setupBuffer(const USBSetupPacket& setup, std::size_t dataBytes) {
  std::vector<std::uint8_t> buffer(SetupBytes + dataBytes, 0);
  libusb_fill_control_setup(buffer.data(), setup.bmRequestType, setup.bRequest, setup.wValue, setup.wIndex,
                            static_cast<std::uint16_t>(dataBytes));
  return buffer;
}

// GET_STATUS of the device itself (device to host, standard, to the device),
// which every USB device answers.
constexpr USBSetupPacket DeviceStatusRequest{0x80, LIBUSB_REQUEST_GET_STATUS, 0, 0};
constexpr std::size_t DeviceStatusBytes = 2;
constexpr int DeviceStatusTimeoutMs = 500;

// A control transfer carries at most 65535 data bytes; a longer range is
// refused as libusb refuses a transfer it cannot describe.
bool fitsControlTransfer(std::ptrdiff_t length) { return length >= 0 && length <= 0xFFFF; }

}  // namespace

// One blocking call: the completion callback reports its result here and the
// caller waits for it. Lives on the caller's stack for exactly as long as the
// transfer is in flight.
struct LibUSBDevice::PendingCall {
  LibUSBDevice* device = nullptr;
  libusb_transfer* transfer = nullptr;
  unsigned char endpoint = 0;
  OnTimeout onTimeout = OnTimeout::Resubmit;
  const std::atomic<bool>* interrupt = nullptr;
  // Guarded by the device's pendingMutex.
  int submissions = 1;
  bool cancelled = false;
  bool interrupted = false;
  // Guarded by doneMutex.
  std::mutex doneMutex;
  std::condition_variable doneSignal;
  bool done = false;
  int result = -1;
};

LibUSBDevice::LibUSBDevice(unsigned short busNumber, unsigned short deviceAddress) {
  running = true;
  if (initContext(&context) != 0) {
    throw std::runtime_error("Failed to initialize LibUSB context");
  }
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context, &list);
  if (count < 0) {
    exitContext(context);
    throw std::runtime_error("No devices");
  }
  libusb_device* found = findDeviceInList(busNumber, deviceAddress, list, count);
  if (found == nullptr) {
    libusb_free_device_list(list, 1);
    exitContext(context);
    throw std::runtime_error("Device not found");
  }
  const int openResult = libusb_open(found, &handle);
  libusb_free_device_list(list, 1);
  if (openResult != 0) {
    exitContext(context);
    throw std::runtime_error("libusb_open returned error " + std::to_string(openResult) + " opening device");
  }
  if (libusb_kernel_driver_active(handle, 0) == 1) {
    libusb_detach_kernel_driver(handle, 0);
  }
  if (libusb_claim_interface(handle, 0) != 0) {
    libusb_close(handle);
    exitContext(context);
    throw std::runtime_error("Error claiming interface");
  }
  eventThread = std::thread([this] { eventLoop(); });
  // Stopped last at the process's end, after the streams whose transfers it
  // completes; the handle stays open until the device goes.
  enlistment = vessa::enlistThread(this, vessa::ThreadRank::usb, [](void* self) noexcept {
    static_cast<LibUSBDevice*>(self)->stopEventThread();
  });
  if (!enlistment) {
    stopEventThread();
  }
}

LibUSBDevice::~LibUSBDevice() {
  enlistment.discharge();
  running = false;
  libusb_interrupt_event_handler(context);
  // Closing the handle also wakes the event thread out of its wait.
  libusb_close(handle);
  if (eventThread.joinable()) eventThread.join();
  exitContext(context);
}

void LibUSBDevice::stopEventThread() noexcept {
  running = false;
  libusb_interrupt_event_handler(context);
  if (eventThread.joinable()) eventThread.join();
}

void LibUSBDevice::eventLoop() {
  while (running) {
    timeval wait{0, EventWaitMicroseconds};
    const int result = libusb_handle_events_timeout_completed(context, &wait, nullptr);
    if (result != 0 && result != LIBUSB_ERROR_INTERRUPTED) {
      logger().debug("Event handling returned %d", result);
    }
  }
}

int LibUSBDevice::controlWrite(USBSetupPacket setup, ConstByteIterator first, ConstByteIterator last,
                               int timeoutMs) {
  if (!fitsControlTransfer(last - first)) {
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  std::vector<std::uint8_t> buffer = setupBuffer(setup, static_cast<std::size_t>(last - first));
  std::copy(first, last, buffer.begin() + SetupBytes);
  TransferPtr transfer = allocateTransfer();
  PendingCall call;
  libusb_fill_control_transfer(transfer.get(), handle, buffer.data(), &LibUSBDevice::completionCallback,
                               &call, static_cast<unsigned>(timeoutMs));
  return submitAndWait(transfer.get(), call);
}

int LibUSBDevice::controlRead(USBSetupPacket setup, ByteIterator first, ByteIterator last, int timeoutMs) {
  if (!fitsControlTransfer(last - first)) {
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  std::vector<std::uint8_t> buffer = setupBuffer(setup, static_cast<std::size_t>(last - first));
  TransferPtr transfer = allocateTransfer();
  PendingCall call;
  libusb_fill_control_transfer(transfer.get(), handle, buffer.data(), &LibUSBDevice::completionCallback,
                               &call, static_cast<unsigned>(timeoutMs));
  const int result = submitAndWait(transfer.get(), call);
  if (result > 0) {
    const auto received = std::min<std::ptrdiff_t>(result, last - first);
    std::copy_n(buffer.begin() + SetupBytes, received, first);
  }
  return result;
}

int LibUSBDevice::bulkWrite(unsigned char endpoint, ConstByteIterator first, ConstByteIterator last,
                            int timeoutMs, OnTimeout onTimeout) {
  std::vector<std::uint8_t> buffer(first, last);
  TransferPtr transfer = allocateTransfer();
  PendingCall call;
  call.endpoint = endpoint;
  call.onTimeout = onTimeout;
  libusb_fill_bulk_transfer(transfer.get(), handle, endpoint, buffer.data(), static_cast<int>(buffer.size()),
                            &LibUSBDevice::completionCallback, &call, static_cast<unsigned>(timeoutMs));
  return submitAndWait(transfer.get(), call);
}

int LibUSBDevice::bulkRead(unsigned char endpoint, ByteIterator first, ByteIterator last, int timeoutMs,
                           OnTimeout onTimeout) {
  TransferPtr transfer = allocateTransfer();
  PendingCall call;
  call.endpoint = endpoint;
  call.onTimeout = onTimeout;
  unsigned char* buffer = first == last ? nullptr : &*first;
  libusb_fill_bulk_transfer(transfer.get(), handle, endpoint, buffer, static_cast<int>(last - first),
                            &LibUSBDevice::completionCallback, &call, static_cast<unsigned>(timeoutMs));
  return submitAndWait(transfer.get(), call);
}

int LibUSBDevice::interruptibleBulkRead(unsigned char endpoint, ByteIterator first, ByteIterator last,
                                        int timeoutMs, const std::atomic<bool>& interrupt) {
  TransferPtr transfer = allocateTransfer();
  PendingCall call;
  call.endpoint = endpoint;
  call.onTimeout = OnTimeout::Return;
  call.interrupt = &interrupt;
  unsigned char* buffer = first == last ? nullptr : &*first;
  libusb_fill_bulk_transfer(transfer.get(), handle, endpoint, buffer, static_cast<int>(last - first),
                            &LibUSBDevice::completionCallback, &call, static_cast<unsigned>(timeoutMs));
  return submitAndWait(transfer.get(), call);
}

static_assert(LibUSBDevice::NoDevice == LIBUSB_ERROR_NO_DEVICE);

int LibUSBDevice::submitAndWait(libusb_transfer* transfer, PendingCall& call) {
  call.device = this;
  call.transfer = transfer;
  {
    std::lock_guard lock(pendingMutex);
    // An interrupt set before the read starts is seen here, under the lock
    // that interruptPendingReads takes: it cannot fall between the two.
    if (call.interrupt != nullptr && call.interrupt->load()) {
      return 0;
    }
    pendingCalls.insert(&call);
  }
  const int submitted = libusb_submit_transfer(transfer);
  if (submitted != 0) {
    std::lock_guard lock(pendingMutex);
    pendingCalls.erase(&call);
    logger().debug("Transfer on endpoint 0x%02x refused: %d", call.endpoint, submitted);
    if (submitted == NoDevice) deviceGone = true;
    return submitted;
  }
  {
    // A cancellation that came between registration and submission found
    // nothing to cancel yet.
    std::lock_guard lock(pendingMutex);
    if (call.cancelled) {
      libusb_cancel_transfer(transfer);
    }
  }
  std::unique_lock lock(call.doneMutex);
  call.doneSignal.wait(lock, [&call] { return call.done; });
  if (call.result == NoDevice) deviceGone = true;
  return call.result;
}

bool LibUSBDevice::hasGone() {
  if (deviceGone) return true;
  std::vector<std::uint8_t> status(DeviceStatusBytes, 0);
  controlRead(DeviceStatusRequest, status.begin(), status.end(), DeviceStatusTimeoutMs);
  return deviceGone;
}

void LibUSBDevice::cancelPendingTransfers(unsigned char endpoint) {
  std::lock_guard lock(pendingMutex);
  for (PendingCall* call : pendingCalls) {
    if (call->endpoint == endpoint && !call->cancelled) {
      call->cancelled = true;
      libusb_cancel_transfer(call->transfer);
    }
  }
}

void LibUSBDevice::interruptPendingReads(unsigned char endpoint) {
  std::lock_guard lock(pendingMutex);
  for (PendingCall* call : pendingCalls) {
    if (call->endpoint == endpoint && call->interrupt != nullptr && !call->cancelled) {
      call->cancelled = true;
      call->interrupted = true;
      libusb_cancel_transfer(call->transfer);
    }
  }
}

void LibUSBDevice::completionCallback(libusb_transfer* transfer) {
  auto* call = static_cast<PendingCall*>(transfer->user_data);
  LibUSBDevice& device = *call->device;
  int result = -1;
  switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED:
      result = transfer->actual_length;
      break;
    case LIBUSB_TRANSFER_TIMED_OUT:
      // Bytes that moved before the time-out are kept: submitting the same
      // transfer again would overwrite them on a read and send them twice on
      // a write.
      if (transfer->actual_length > 0 || call->onTimeout == OnTimeout::Return) {
        result = transfer->actual_length;
        break;
      }
      {
        std::lock_guard lock(device.pendingMutex);
        if (!call->cancelled && call->submissions < MaxTimedOutSubmissions) {
          ++call->submissions;
          if (libusb_submit_transfer(transfer) == 0) {
            return;
          }
        }
      }
      logger().debug("Transfer on endpoint 0x%02x timed out", call->endpoint);
      break;
    case LIBUSB_TRANSFER_CANCELLED: {
      // An interrupted read keeps what arrived before it ended; a cancelled
      // call fails.
      bool interrupted = false;
      {
        std::lock_guard lock(device.pendingMutex);
        interrupted = call->interrupted;
      }
      if (interrupted) {
        result = transfer->actual_length;
      } else {
        logger().debug("Transfer on endpoint 0x%02x ended with status %d", call->endpoint,
                       static_cast<int>(transfer->status));
      }
      break;
    }
    case LIBUSB_TRANSFER_NO_DEVICE:
      logger().debug("Transfer on endpoint 0x%02x: the device has gone", call->endpoint);
      result = NoDevice;
      break;
    default:
      logger().debug("Transfer on endpoint 0x%02x ended with status %d", call->endpoint,
                     static_cast<int>(transfer->status));
      break;
  }
  device.finish(*call, result);
}

void LibUSBDevice::finish(PendingCall& call, int result) {
  {
    std::lock_guard lock(pendingMutex);
    pendingCalls.erase(&call);
  }
  // Signalled under the lock: the caller cannot return and destroy the call
  // before this thread has let go of it.
  std::lock_guard lock(call.doneMutex);
  call.result = result;
  call.done = true;
  call.doneSignal.notify_one();
}

}  // namespace usb
