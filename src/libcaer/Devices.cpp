/*
 * Carries out the device functions through whichever backend is installed in one mutex-guarded
 * slot. Opening takes the current backend, asks it for a device and stores both in a new handle,
 * and later calls on that handle go to its device. Installing another backend therefore affects
 * later opens and discoveries, not devices already open. The handle's running flag ties start,
 * stop and close together.
 */
#include "libcaer/Devices.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "libcaer/Backend.h"
#include "libcaer/DeviceHandle.h"
#include "vessa/ForkSafeMutex.h"

namespace libcaer::backend {

namespace {

// Guards current, which is read and replaced only under this lock.
constinit vessa::ForkSafeMutex installedMutex{"libcaer backend"};
std::shared_ptr<Backend> current;

}  // namespace

void install(std::shared_ptr<Backend> backend) {
  // The one it replaces goes outside the lock: a backend made in Python takes
  // the interpreter lock as it goes.
  {
    std::lock_guard lock(installedMutex);
    // After the swap the parameter holds the previous backend, so its reference is dropped when
    // the call ends, once the inner block has released the lock.
    current.swap(backend);
  }
}

std::shared_ptr<Backend> installed() {
  std::lock_guard lock(installedMutex);
  // The copy is made under the lock and holds a reference, so the caller's backend survives a
  // later install.
  return current;
}

}  // namespace libcaer::backend

struct caer_device_discovery_result {
  std::vector<libcaer::backend::DiscoveryResult> results;
};

caerDeviceHandle caerDeviceOpen(std::uint16_t deviceID, std::uint16_t deviceType,
                                std::uint8_t busNumberRestrict, std::uint8_t devAddressRestrict,
                                const char* serialNumberRestrict) {
  auto backend = libcaer::backend::installed();
  if (!backend) return nullptr;
  auto device = backend->open(deviceID, deviceType, busNumberRestrict, devAddressRestrict,
                              serialNumberRestrict != nullptr ? serialNumberRestrict : "");
  if (!device) return nullptr;
  auto* handle = new caer_device_handle{deviceType, std::move(backend), std::move(device), {}, false};
  // Taken once at open, so the pointer caerDeviceToString returns stays valid until the handle is
  // deleted.
  handle->description = handle->device->toString();
  return handle;
}

bool caerDeviceClose(caerDeviceHandle* handlePtr) {
  if (handlePtr == nullptr || *handlePtr == nullptr) return false;
  caerDeviceHandle handle = *handlePtr;
  // Acquisition has to end before the device is destroyed. Close still answers true if this stop
  // fails.
  if (handle->dataRunning) handle->device->dataStop();
  // Members go in reverse order of declaration, so the device is destroyed before the handle lets
  // go of the backend that made it.
  delete handle;
  *handlePtr = nullptr;
  return true;
}

bool caerDeviceSendDefaultConfig(caerDeviceHandle handle) {
  return handle != nullptr && handle->device->sendDefaultConfig();
}

bool caerDeviceConfigSet(caerDeviceHandle handle, std::int8_t modAddr, std::uint8_t paramAddr,
                         std::uint32_t param) {
  return handle != nullptr && handle->device->configSet(modAddr, paramAddr, param);
}

bool caerDeviceConfigGet(caerDeviceHandle handle, std::int8_t modAddr, std::uint8_t paramAddr,
                         std::uint32_t* param) {
  return handle != nullptr && param != nullptr && handle->device->configGet(modAddr, paramAddr, param);
}

bool caerDeviceDataStart(caerDeviceHandle handle, void (*dataNotifyIncrease)(void*),
                         void (*dataNotifyDecrease)(void*), void* dataNotifyUserPtr,
                         void (*dataShutdownNotify)(void*), void* dataShutdownUserPtr) {
  if (handle == nullptr || handle->dataRunning) return false;
  // The flag takes the device's answer, so a failed start leaves it false and may be tried again.
  handle->dataRunning = handle->device->dataStart(
      {dataNotifyIncrease, dataNotifyDecrease, dataNotifyUserPtr, dataShutdownNotify, dataShutdownUserPtr});
  return handle->dataRunning;
}

bool caerDeviceDataStop(caerDeviceHandle handle) {
  if (handle == nullptr || !handle->dataRunning) return false;
  // Cleared before the device is asked, so acquisition counts as ended even if the device answers
  // false, and close does not stop it again.
  handle->dataRunning = false;
  return handle->device->dataStop();
}

caerEventPacketContainer caerDeviceDataGet(caerDeviceHandle handle) {
  return libcaer::detail::dataGet(handle).container;
}

const char* caerDeviceToString(caerDeviceHandle handle) {
  return handle == nullptr ? "" : handle->description.c_str();
}

std::ptrdiff_t caerDeviceDiscover(std::int16_t deviceType, caerDeviceDiscoveryResult* discoveredDevices) {
  if (discoveredDevices == nullptr) return -1;
  auto* found = new caer_device_discovery_result;
  // Without a backend the caller still receives a record, empty and counted as 0, and frees it in
  // the same way.
  if (auto backend = libcaer::backend::installed()) found->results = backend->discover(deviceType);
  *discoveredDevices = found;
  return static_cast<std::ptrdiff_t>(found->results.size());
}

void caerDeviceDiscoverFree(caerDeviceDiscoveryResult discoveredDevices) { delete discoveredDevices; }

namespace libcaer::detail {

const std::vector<backend::DiscoveryResult>& discoveryResults(caerDeviceDiscoveryResult discovered) {
  // The reference points into the record and ends with caerDeviceDiscoverFree.
  return discovered->results;
}

backend::DataGetResult dataGet(caerDeviceHandle handle) {
  if (handle == nullptr) return {};
  auto result = handle->device->dataGet();
  // A failed read never hands out packets: a container that came with the failure is freed here,
  // since callers that see the failure do not look at it.
  if (result.failed && result.container != nullptr) {
    caerEventPacketContainerFree(result.container);
    result.container = nullptr;
  }
  return result;
}

}  // namespace libcaer::detail
