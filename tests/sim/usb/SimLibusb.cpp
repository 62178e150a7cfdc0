// The libusb-1.0 functions that the project calls, over the simulated bus.
// They keep libusb's contract: transfers are asynchronous, completion
// callbacks run only inside event handling, on the handling thread; a
// submission times out after its transfer's time-out; an unknown request
// stalls; an interface is claimed by one handle at a time; an unplugged device
// ends its pending transfers and refuses new ones; a cancelled transfer ends
// with LIBUSB_TRANSFER_CANCELLED at the next event handling. A context's
// event handling sleeps until one of its devices, or a submission,
// cancellation or interruption in it, changes something (sim::usb::EventWake),
// or until its next time-out is due: a read with nothing to carry costs
// nothing while it waits, and the traffic of one context wakes no other.
#include <libusb-1.0/libusb.h>
#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "sim/SimForkSafe.h"
#include "sim/usb/SimUsbBus.h"
#include "sim/usb/SimUsbDevice.h"

using sim::usb::ControlSetup;
using sim::usb::SimUsbBus;
using sim::usb::SimUsbDevice;
using sim::usb::TransferAnswer;
using sim::usb::TransferFate;
using Clock = std::chrono::steady_clock;

namespace {

// The wait of calls that name no time-out. Reaching it is no error: handleEvents returns 0 and the
// caller is expected to call again.
constexpr auto DefaultEventWait = std::chrono::seconds(60);

struct TransferState;

}  // namespace

// The mutex guards inFlight, interrupted and openHandles. Event handling takes eventLock first and
// the mutex inside it, so code that holds the mutex must not wait for eventLock.
struct libusb_context {
  sim::ForkSafeMutex mutex;
  // The pointers are not owned: each state lives in its transfer's allocation, and has to leave
  // this list before that memory is freed.
  std::list<TransferState*> inFlight;
  bool interrupted = false;
  int openHandles = 0;
  // One thread handles events at a time, as with libusb's event lock. It is
  // held while the handler sleeps, so a fork must not wait for it; nor need
  // it: a child never handles the events of a context it inherited, which
  // belongs to a device of the parent's.
  std::mutex eventLock;
  // Counts the libusb_init calls that share the default context, under defaultContextMutex rather
  // than the mutex above. A context of its own stays at 1.
  int users = 1;
  // Handed to each device that gets a transfer from this context, so that a change in the device
  // can end the context's sleep.
  const std::shared_ptr<sim::usb::EventWake> wake = std::make_shared<sim::usb::EventWake>();
};

// Every device listing makes new objects of this type, so two pointers may stand for the same
// simulated device; what they share is sim.
struct libusb_device {
  libusb_context* context = nullptr;
  std::shared_ptr<SimUsbDevice> sim;
  std::atomic<int> references{1};
};

struct libusb_device_handle {
  libusb_device* device = nullptr;
};

namespace {

// The private side of a transfer, living from libusb_alloc_transfer to libusb_free_transfer. Each
// submission sets its fields afresh, so one transfer can be submitted again and again.
struct TransferState {
  bool inFlight = false;
  bool cancelRequested = false;
  std::shared_ptr<SimUsbDevice> device;
  // Set by the first submission; a cancel from another thread may read it
  // while a submission writes it, as libusb allows.
  std::atomic<libusb_context*> context{nullptr};
  // Empty when the transfer has no time-out.
  std::optional<Clock::time_point> deadline;
  TransferFate fate;
  // How often the device has been asked about this submission; serveBulk is given the count.
  int rounds = 0;
  libusb_transfer* transfer = nullptr;
};

// The state sits in front of the public transfer in one allocation.
constexpr std::size_t StateBytes = (sizeof(TransferState) + alignof(std::max_align_t) - 1) /
                                   alignof(std::max_align_t) * alignof(std::max_align_t);

// StateBytes is the state's size rounded up to the strictest alignment, so that the transfer
// behind it is aligned too: at an alignment of 16, a state of 100 bytes would take 112. Stepping
// back that far works only for transfers made by libusb_alloc_transfer below.
TransferState* stateOf(libusb_transfer* transfer) {
  return std::launder(reinterpret_cast<TransferState*>(reinterpret_cast<char*>(transfer) - StateBytes));
}

sim::ForkSafeMutex defaultContextMutex;
libusb_context* defaultContext = nullptr;

// A null context stands for the default one. The result is still null when libusb_init has not
// made it, so callers have to test it.
libusb_context* contextOr(libusb_context* context) {
  if (context != nullptr) {
    return context;
  }
  std::lock_guard lock(defaultContextMutex);
  return defaultContext;
}

// The eight setup bytes carry their 16-bit fields low byte first: 00 08 in the last two is a
// length of 0x0800 = 2048.
ControlSetup setupOf(const unsigned char* buffer) {
  ControlSetup setup;
  setup.requestType = buffer[0];
  setup.request = buffer[1];
  setup.value = sim::usb::readLe16(buffer + 2);
  setup.index = sim::usb::readLe16(buffer + 4);
  setup.length = sim::usb::readLe16(buffer + 6);
  return setup;
}

// Control transfers go both ways over endpoint 0, so their direction is in the request type, the
// first byte of the buffer.
bool isInTransfer(const libusb_transfer& transfer) {
  if (transfer.type == LIBUSB_TRANSFER_TYPE_CONTROL) {
    return (transfer.buffer[0] & LIBUSB_ENDPOINT_IN) != 0;
  }
  return (transfer.endpoint & LIBUSB_ENDPOINT_IN) != 0;
}

struct Completion {
  libusb_transfer* transfer;
  libusb_transfer_status status;
  int actualLength;
};

// Asks the device about one pending transfer; true when it has finished.
bool serve(TransferState& state, Completion& completion) {
  libusb_transfer& transfer = *state.transfer;
  completion = {&transfer, LIBUSB_TRANSFER_COMPLETED, 0};
  // The order decides which status wins: a cancelled transfer ends as cancelled even if its device
  // is gone as well. In these first three cases the device model is not asked, so its state does
  // not change.
  if (state.cancelRequested) {
    completion.status = LIBUSB_TRANSFER_CANCELLED;
    return true;
  }
  if (!state.device->attached()) {
    completion.status = LIBUSB_TRANSFER_NO_DEVICE;
    return true;
  }
  if (state.fate.fail) {
    completion.status = LIBUSB_TRANSFER_ERROR;
    return true;
  }
  // A transfer fated to stay unanswered keeps this value, so only a cancellation, an unplugging or
  // its time-out ends it.
  TransferAnswer answer = TransferAnswer::pending();
  if (!state.fate.unanswered) {
    if (transfer.type == LIBUSB_TRANSFER_TYPE_CONTROL) {
      const ControlSetup setup = setupOf(transfer.buffer);
      // The same memory serves as data to send and as room for the answer; the request's direction
      // decides which of them it is.
      unsigned char* data = transfer.buffer + LIBUSB_CONTROL_SETUP_SIZE;
      answer = state.device->serveControl(setup, data, data, state.fate.inLimit);
      // The reported length is held to what the host asked for.
      answer.bytes = std::min<std::size_t>(answer.bytes, setup.length);
    } else {
      answer = state.device->serveBulk(transfer.endpoint, transfer.buffer,
                                       static_cast<std::size_t>(transfer.length), state.rounds,
                                       state.fate.inLimit);
      answer.bytes = std::min<std::size_t>(answer.bytes, static_cast<std::size_t>(transfer.length));
    }
    ++state.rounds;
  }
  switch (answer.kind) {
    case TransferAnswer::Kind::Done: {
      completion.actualLength = static_cast<int>(answer.bytes);
      // The actual length leaves out the setup bytes, so they are taken off here too. A control
      // read with a length of 72 asks for 64 bytes; if 10 arrive and short answers are not
      // allowed, it ends as an error.
      const int asked = transfer.type == LIBUSB_TRANSFER_TYPE_CONTROL
                            ? transfer.length - LIBUSB_CONTROL_SETUP_SIZE
                            : transfer.length;
      if ((transfer.flags & LIBUSB_TRANSFER_SHORT_NOT_OK) != 0 && isInTransfer(transfer) &&
          completion.actualLength < asked) {
        completion.status = LIBUSB_TRANSFER_ERROR;
      }
      return true;
    }
    case TransferAnswer::Kind::Stall:
      completion.status = LIBUSB_TRANSFER_STALL;
      return true;
    case TransferAnswer::Kind::Pending:
      break;
  }
  // Tested after the device was asked, so an answer that is ready at the deadline still completes
  // the transfer.
  if (state.deadline && Clock::now() >= *state.deadline) {
    completion.status = LIBUSB_TRANSFER_TIMED_OUT;
    return true;
  }
  return false;
}

// Collects the finished transfers; the caller holds the context's mutex.
std::vector<Completion> serviceInFlight(libusb_context& context) {
  std::vector<Completion> finished;
  for (auto it = context.inFlight.begin(); it != context.inFlight.end();) {
    Completion completion{};
    // A finished transfer is marked as no longer in flight and unlisted under the mutex, before
    // its callback runs. The callback may then submit it again without getting LIBUSB_ERROR_BUSY.
    if (serve(**it, completion)) {
      (*it)->inFlight = false;
      finished.push_back(completion);
      it = context.inFlight.erase(it);
    } else {
      ++it;
    }
  }
  return finished;
}

// Runs the callbacks with no lock held. After its callback a transfer may
// already be freed, by the callback or by the thread it woke.
void complete(const std::vector<Completion>& finished) {
  for (const Completion& completion : finished) {
    libusb_transfer* transfer = completion.transfer;
    // Taken out before the callback, which may free the transfer or submit it again with a device
    // of its own; afterCompletion still needs this one.
    const std::shared_ptr<SimUsbDevice> device = std::move(stateOf(transfer)->device);
    transfer->status = completion.status;
    transfer->actual_length = completion.actualLength;
    // Copied for the same reason: after the callback the transfer may be read only if this flag
    // says that it is still ours to free.
    const std::uint8_t flags = transfer->flags;
    if (transfer->callback != nullptr) {
      transfer->callback(transfer);
    }
    if ((flags & LIBUSB_TRANSFER_FREE_TRANSFER) != 0) {
      libusb_free_transfer(transfer);
    }
    if (device) {
      // Comes last, so a device that leaves the bus on completion does so after its result was
      // delivered.
      device->afterCompletion();
    }
  }
}

// The end of the wait or the first time-out of a pending transfer.
Clock::time_point nextWake(const libusb_context& context, Clock::time_point end) {
  Clock::time_point wake = end;
  for (const TransferState* state : context.inFlight) {
    if (state->deadline) {
      wake = std::min(wake, *state->deadline);
    }
  }
  return wake;
}

// Serves the pending transfers and sleeps in turns until something ends the call: a batch of
// finished transfers, the caller's completed flag, an interruption or the end of the wait. All
// four return 0, so callers must look at their own state to learn which it was.
int handleEvents(libusb_context* context, Clock::duration wait, int* completed) {
  context = contextOr(context);
  if (context == nullptr) {
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  std::lock_guard eventLock(context->eventLock);
  const Clock::time_point end = Clock::now() + wait;
  while (true) {
    // A change after this count, by a device served below too, ends the
    // sleep at once.
    const std::uint64_t seen = context->wake->changes();
    std::unique_lock lock(context->mutex);
    // Another thread may have completed the awaited transfer while this one waited for eventLock.
    // Without this test the call would sleep for an event that is already past.
    if (completed != nullptr && *completed != 0) {
      return 0;
    }
    // The flag is used up here, so one interruption ends one call; if it came while nobody was
    // handling events, the next call returns at once.
    if (context->interrupted) {
      context->interrupted = false;
      return 0;
    }
    const std::vector<Completion> finished = serviceInFlight(*context);
    if (!finished.empty()) {
      // Callbacks may submit, cancel or free transfers, and each of these locks the same mutex.
      lock.unlock();
      complete(finished);
      return 0;
    }
    // Tested after serving, so a wait of zero still gives every pending transfer one turn.
    if (Clock::now() >= end) {
      return 0;
    }
    const Clock::time_point wake = nextWake(*context, end);
    // The mutex is free during the sleep so that other threads can submit and cancel.
    lock.unlock();
    context->wake->waitForChange(seen, wake);
  }
}

// Seconds and microseconds add up: 1 and 500000 give 1.5 seconds. A null pointer means the default
// wait.
Clock::duration durationOf(const timeval* tv) {
  if (tv == nullptr) {
    return DefaultEventWait;
  }
  return std::chrono::seconds(tv->tv_sec) + std::chrono::microseconds(tv->tv_usec);
}

void wakeEventHandling(libusb_context* context) {
  {
    std::lock_guard lock(context->mutex);
    // Set before the notice goes out; a handler woken earlier could find nothing changed and go
    // back to sleep.
    context->interrupted = true;
  }
  context->wake->notify();
}

// Checks the length written in the setup packet against the transfer's own, since serve and
// recordOf go by the packet's. A packet that announces 64 data bytes needs a transfer length of at
// least 8 + 64 = 72.
int submitControlCheck(const libusb_transfer& transfer) {
  constexpr int SetupBytes = LIBUSB_CONTROL_SETUP_SIZE;
  if (transfer.length < SetupBytes || transfer.buffer == nullptr) {
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  const ControlSetup setup = setupOf(transfer.buffer);
  if (transfer.length < SetupBytes + setup.length) {
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  return 0;
}

// Outgoing data is copied at submission, so the record keeps what was sent even if the caller
// reuses the buffer later. The requested size leaves out the setup bytes.
sim::usb::TransferRecord recordOf(const libusb_transfer& transfer) {
  sim::usb::TransferRecord record;
  if (transfer.type == LIBUSB_TRANSFER_TYPE_CONTROL) {
    record.endpoint = 0;
    record.setup = setupOf(transfer.buffer);
    const unsigned char* data = transfer.buffer + LIBUSB_CONTROL_SETUP_SIZE;
    if (!record.setup.isIn()) {
      record.dataOut.assign(data, data + record.setup.length);
    }
    record.requested = record.setup.length;
  } else {
    record.endpoint = transfer.endpoint;
    if ((transfer.endpoint & LIBUSB_ENDPOINT_IN) == 0) {
      record.dataOut.assign(transfer.buffer, transfer.buffer + transfer.length);
    }
    record.requested = static_cast<std::size_t>(transfer.length);
  }
  return record;
}

}  // namespace

extern "C" {

// A caller that passes a pointer gets a context of its own; null callers share the default one,
// which is made on first use and counted after that.
int LIBUSB_CALL libusb_init(libusb_context** context) {
  if (context != nullptr) {
    *context = new libusb_context;
    return 0;
  }
  std::lock_guard lock(defaultContextMutex);
  if (defaultContext == nullptr) {
    defaultContext = new libusb_context;
  } else {
    ++defaultContext->users;
  }
  return 0;
}

void LIBUSB_CALL libusb_exit(libusb_context* context) {
  if (context == nullptr) {
    std::lock_guard lock(defaultContextMutex);
    // The count goes down as part of the test, so only the last user's exit goes on to take the
    // context away.
    if (defaultContext == nullptr || --defaultContext->users > 0) {
      return;
    }
    context = defaultContext;
    // Forgotten while the lock is held, so a later libusb_init makes a new default context instead
    // of finding this one.
    defaultContext = nullptr;
  }
  {
    std::lock_guard lock(context->mutex);
    if (context->openHandles > 0 || !context->inFlight.empty()) {
      SimUsbBus::instance().reportMisuse("libusb_exit with open handles or transfers in flight");
      return;  // leaked rather than freed under the feet of its users
    }
  }
  delete context;
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context* context, libusb_device*** list) {
  context = contextOr(context);
  if (context == nullptr || list == nullptr) {
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  const auto attached = SimUsbBus::instance().attachedDevices();
  // One place more than there are devices, for the null that ends the list; the returned count
  // leaves it out.
  auto* devices = new libusb_device*[attached.size() + 1];
  for (std::size_t i = 0; i < attached.size(); ++i) {
    devices[i] = new libusb_device;
    devices[i]->context = context;
    devices[i]->sim = attached[i];
  }
  devices[attached.size()] = nullptr;
  *list = devices;
  return static_cast<ssize_t>(attached.size());
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unrefDevices) {
  if (list == nullptr) {
    return;
  }
  // Drops the one reference each entry was made with. A device that was opened lives on through
  // its handle's reference; without this step the caller has to unref the entries.
  if (unrefDevices != 0) {
    for (libusb_device** device = list; *device != nullptr; ++device) {
      libusb_unref_device(*device);
    }
  }
  delete[] list;
}

libusb_device* LIBUSB_CALL libusb_ref_device(libusb_device* device) {
  ++device->references;
  return device;
}

void LIBUSB_CALL libusb_unref_device(libusb_device* device) {
  // Deleting the object gives up its share of the simulated device, which the bus or other
  // listings may still hold.
  if (device != nullptr && --device->references == 0) {
    delete device;
  }
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device* device) { return device->sim->busNumber(); }

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* device) { return device->sim->address(); }

libusb_device* LIBUSB_CALL libusb_get_device(libusb_device_handle* handle) { return handle->device; }

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* device, libusb_device_descriptor* descriptor) {
  std::memset(descriptor, 0, sizeof(*descriptor));
  descriptor->bLength = LIBUSB_DT_DEVICE_SIZE;
  descriptor->bDescriptorType = LIBUSB_DT_DEVICE;
  descriptor->bcdUSB = 0x0300;
  // From USB 3.0 on this field is an exponent: 2^9 = 512 bytes.
  descriptor->bMaxPacketSize0 = 9;
  descriptor->idVendor = device->sim->vendorId();
  descriptor->idProduct = device->sim->productId();
  descriptor->iManufacturer = 1;
  descriptor->iProduct = 2;
  // Index 0 tells the host that there is no serial number string; otherwise
  // libusb_get_string_descriptor_ascii answers for index 3.
  descriptor->iSerialNumber = device->sim->serialNumber().empty() ? 0 : 3;
  descriptor->bNumConfigurations = 1;
  return 0;
}

int LIBUSB_CALL libusb_open(libusb_device* device, libusb_device_handle** handle) {
  if (!device->sim->attached()) {
    return LIBUSB_ERROR_NO_DEVICE;
  }
  if (const int error = device->sim->openErrorCode(); error != 0) {
    return error;
  }
  auto* opened = new libusb_device_handle;
  // The handle holds its own reference, so the caller may free the device list while the handle is
  // open.
  opened->device = libusb_ref_device(device);
  {
    std::lock_guard lock(device->context->mutex);
    ++device->context->openHandles;
  }
  *handle = opened;
  return 0;
}

void LIBUSB_CALL libusb_close(libusb_device_handle* handle) {
  if (handle == nullptr) {
    return;
  }
  libusb_context* context = handle->device->context;
  {
    std::lock_guard lock(context->mutex);
    for (TransferState* state : context->inFlight) {
      if (state->transfer->dev_handle == handle) {
        SimUsbBus::instance().reportMisuse("libusb_close with a transfer in flight");
        // Only marked here; the next event handling ends the transfer as cancelled and runs its
        // callback.
        state->cancelRequested = true;
      }
    }
    --context->openHandles;
    // Closing a handle wakes the threads that handle events, as libusb does.
    context->interrupted = true;
  }
  context->wake->notify();
  // Gives up the claims made through this handle, so that another handle can claim the interface.
  handle->device->sim->releaseAll(handle);
  libusb_unref_device(handle->device);
  delete handle;
}

int LIBUSB_CALL libusb_get_string_descriptor_ascii(libusb_device_handle* handle, uint8_t index,
                                                   unsigned char* data, int length) {
  const SimUsbDevice& device = *handle->device->sim;
  if (!device.attached()) {
    return LIBUSB_ERROR_NO_DEVICE;
  }
  if (index == 0 || index != 3 || device.serialNumber().empty() || length <= 0) {
    // Index 0 and a missing buffer length are the caller's mistake; a string the device lacks ends
    // as a stalled request does.
    return index == 0 || length <= 0 ? LIBUSB_ERROR_INVALID_PARAM : LIBUSB_ERROR_PIPE;
  }
  const std::string& text = device.serialNumber();
  // One byte is kept for the closing zero, which the result does not count: "FX3SIM01" with a
  // length of 5 gives "FX3S" and returns 4.
  const int copied = std::min<int>(static_cast<int>(text.size()), length - 1);
  std::memcpy(data, text.data(), static_cast<std::size_t>(copied));
  data[copied] = 0;
  return copied;
}

int LIBUSB_CALL libusb_kernel_driver_active(libusb_device_handle* handle, int interfaceNumber) {
  if (interfaceNumber != 0) {
    return LIBUSB_ERROR_NOT_FOUND;
  }
  return handle->device->sim->kernelDriverActive() ? 1 : 0;
}

int LIBUSB_CALL libusb_detach_kernel_driver(libusb_device_handle* handle, int interfaceNumber) {
  if (interfaceNumber != 0 || !handle->device->sim->kernelDriverActive()) {
    return LIBUSB_ERROR_NOT_FOUND;
  }
  handle->device->sim->setKernelDriverActive(false);
  return 0;
}

int LIBUSB_CALL libusb_claim_interface(libusb_device_handle* handle, int interfaceNumber) {
  SimUsbDevice& device = *handle->device->sim;
  if (!device.attached()) {
    return LIBUSB_ERROR_NO_DEVICE;
  }
  if (interfaceNumber != 0) {
    return LIBUSB_ERROR_NOT_FOUND;
  }
  // An active kernel driver holds the interface, so it has to be detached first; until then no
  // claim is tried.
  if (device.kernelDriverActive() || !device.claim(interfaceNumber, handle)) {
    return LIBUSB_ERROR_BUSY;
  }
  return 0;
}

int LIBUSB_CALL libusb_release_interface(libusb_device_handle* handle, int interfaceNumber) {
  handle->device->sim->release(interfaceNumber, handle);
  return 0;
}

libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int isoPackets) {
  if (isoPackets < 0) {
    return nullptr;
  }
  // State, transfer and packet descriptors share one block, because libusb_transfer ends in an
  // array of descriptors whose size is known only here.
  const std::size_t bytes = StateBytes + sizeof(libusb_transfer) +
                            static_cast<std::size_t>(isoPackets) * sizeof(libusb_iso_packet_descriptor);
  char* memory = static_cast<char*>(::operator new (bytes, std::align_val_t{alignof(std::max_align_t)}));
  // Zeroing gives the public fields their null defaults. It has to come before the state is
  // constructed, which it would otherwise wipe out.
  std::memset(memory, 0, bytes);
  new (memory) TransferState;
  auto* transfer = reinterpret_cast<libusb_transfer*>(memory + StateBytes);
  transfer->num_iso_packets = isoPackets;
  stateOf(transfer)->transfer = transfer;
  return transfer;
}

void LIBUSB_CALL libusb_free_transfer(libusb_transfer* transfer) {
  if (transfer == nullptr) {
    return;
  }
  TransferState* state = stateOf(transfer);
  // A transfer that was never submitted has no context, and so is on no list.
  if (libusb_context* context = state->context.load()) {
    std::lock_guard lock(context->mutex);
    if (state->inFlight) {
      SimUsbBus::instance().reportMisuse("libusb_free_transfer on a transfer in flight");
      // Taken off the list so that event handling does not reach into freed memory.
      context->inFlight.remove(state);
    }
  }
  if ((transfer->flags & LIBUSB_TRANSFER_FREE_BUFFER) != 0) {
    // With this flag set, the buffer must come from malloc.
    std::free(transfer->buffer);
  }
  // Built by placement new, so it is destroyed by hand, and the block then goes back with the
  // alignment it was allocated with.
  state->~TransferState();
  ::operator delete (reinterpret_cast<char*>(state), std::align_val_t{alignof(std::max_align_t)});
}

int LIBUSB_CALL libusb_submit_transfer(libusb_transfer* transfer) {
  TransferState* state = stateOf(transfer);
  libusb_device_handle* handle = transfer->dev_handle;
  if (handle == nullptr) {
    return LIBUSB_ERROR_INVALID_PARAM;
  }
  const std::shared_ptr<SimUsbDevice> device = handle->device->sim;
  libusb_context* context = handle->device->context;
  // Runs before the device is looked at and with no context lock held, so what the hook does to
  // the device already counts for this submission.
  device->runSubmissionHook();
  if (!device->attached()) {
    return LIBUSB_ERROR_NO_DEVICE;
  }
  switch (transfer->type) {
    case LIBUSB_TRANSFER_TYPE_CONTROL:
      if (const int error = submitControlCheck(*transfer); error != 0) {
        return error;
      }
      break;
    case LIBUSB_TRANSFER_TYPE_BULK:
      if (!device->hasEndpoint(transfer->endpoint)) {
        return LIBUSB_ERROR_NOT_FOUND;
      }
      break;
    default:
      return LIBUSB_ERROR_NOT_SUPPORTED;
  }
  {
    std::lock_guard lock(context->mutex);
    // Tested before the device hears of the transfer, so a refused second submission is neither
    // recorded nor changes the running one.
    if (state->inFlight) {
      return LIBUSB_ERROR_BUSY;
    }
    // The device records the transfer and settles its fate now; serve acts on that later.
    state->fate = device->submitted(recordOf(*transfer), isInTransfer(*transfer));
    state->inFlight = true;
    state->cancelRequested = false;
    state->device = device;
    state->context = context;
    state->rounds = 0;
    state->deadline.reset();
    if (transfer->timeout != 0) {
      // Time runs from the submission, not from the first event handling.
      state->deadline = Clock::now() + std::chrono::milliseconds(transfer->timeout);
    }
    transfer->actual_length = 0;
    device->watchedBy(context->wake);
    // The device goes before event handling can see the transfer, which then
    // ends as a transfer on an unplugged device does.
    if (state->fate.unplug) {
      SimUsbBus::instance().unplug(*device);
    }
    context->inFlight.push_back(state);
  }
  // A handler already asleep chose its wake-up time without this transfer's deadline, so it has to
  // look again.
  context->wake->notify();
  return 0;
}

// Only requests the end: the callback still comes from event handling, and the transfer must stay
// allocated until then. A second request, or one for a finished transfer, gets
// LIBUSB_ERROR_NOT_FOUND.
int LIBUSB_CALL libusb_cancel_transfer(libusb_transfer* transfer) {
  TransferState* state = stateOf(transfer);
  libusb_context* context = state->context.load();
  if (context == nullptr) {
    return LIBUSB_ERROR_NOT_FOUND;
  }
  std::lock_guard lock(context->mutex);
  if (!state->inFlight || state->cancelRequested) {
    return LIBUSB_ERROR_NOT_FOUND;
  }
  state->cancelRequested = true;
  context->wake->notify();
  return 0;
}

int LIBUSB_CALL libusb_handle_events(libusb_context* context) {
  return handleEvents(context, DefaultEventWait, nullptr);
}

int LIBUSB_CALL libusb_handle_events_completed(libusb_context* context, int* completed) {
  return handleEvents(context, DefaultEventWait, completed);
}

int LIBUSB_CALL libusb_handle_events_timeout(libusb_context* context, timeval* tv) {
  return handleEvents(context, durationOf(tv), nullptr);
}

int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* context, timeval* tv, int* completed) {
  return handleEvents(context, durationOf(tv), completed);
}

void LIBUSB_CALL libusb_interrupt_event_handler(libusb_context* context) {
  context = contextOr(context);
  if (context != nullptr) {
    wakeEventHandling(context);
  }
}

// The results are string literals, which the caller must not free. A code without a case, such as
// LIBUSB_ERROR_OVERFLOW, comes out as LIBUSB_ERROR_OTHER.
const char* LIBUSB_CALL libusb_error_name(int code) {
  switch (code) {
    case LIBUSB_SUCCESS:
      return "LIBUSB_SUCCESS";
    case LIBUSB_ERROR_IO:
      return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM:
      return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS:
      return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE:
      return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND:
      return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY:
      return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT:
      return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_PIPE:
      return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_INTERRUPTED:
      return "LIBUSB_ERROR_INTERRUPTED";
    case LIBUSB_ERROR_NO_MEM:
      return "LIBUSB_ERROR_NO_MEM";
    case LIBUSB_ERROR_NOT_SUPPORTED:
      return "LIBUSB_ERROR_NOT_SUPPORTED";
    default:
      return "LIBUSB_ERROR_OTHER";
  }
}

}  // extern "C"
