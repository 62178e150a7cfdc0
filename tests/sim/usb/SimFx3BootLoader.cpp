/*
 * Plays the boot loader's part up to the firmware jump: control requests record RAM writes until
 * one without data sets the entry address, and afterCompletion then replaces this device on the
 * bus with the one its factory makes. The swap waits until then so that the jump request itself
 * can still complete normally.
 */
#include "sim/usb/SimFx3BootLoader.h"

#include "sim/usb/SimUsbBus.h"

namespace sim::usb {

SimFx3BootLoader::SimFx3BootLoader(std::function<std::shared_ptr<SimUsbDevice>()> firmwareDevice)
    : SimUsbDevice(Vendor, Product, ""), makeFirmwareDevice(std::move(firmwareDevice)) {}

std::vector<SimFx3BootLoader::RamWrite> SimFx3BootLoader::ramWrites() const {
  std::lock_guard lock(modelMutex);
  return writes;
}

std::optional<std::uint32_t> SimFx3BootLoader::entryAddress() const {
  std::lock_guard lock(modelMutex);
  return entry;
}

std::shared_ptr<SimUsbDevice> SimFx3BootLoader::reenumerated() const {
  std::lock_guard lock(modelMutex);
  return successor;
}

TransferAnswer SimFx3BootLoader::control(const ControlSetup& setup, const std::uint8_t* dataOut,
                                         std::uint8_t*) {
  // After the jump every further request stalls, as entry stays set.
  if (setup.requestType != 0x40 || setup.request != 0xA0 || entry) {
    return TransferAnswer::stall();
  }
  // Value 0x1000 with index 0x4003 gives 0x40031000.
  const std::uint32_t address = std::uint32_t{setup.value} | std::uint32_t{setup.index} << 16;
  if (setup.length == 0) {
    entry = address;
    leaving = true;
    return TransferAnswer::done(0);
  }
  writes.push_back({address, std::vector<std::uint8_t>(dataOut, dataOut + setup.length)});
  return TransferAnswer::done(setup.length);
}

void SimFx3BootLoader::afterCompletion() {
  std::shared_ptr<SimUsbDevice> next;
  {
    std::lock_guard lock(modelMutex);
    if (!leaving) {
      return;
    }
    // Cleared under the lock, so the swap happens once however many completions follow.
    leaving = false;
    if (makeFirmwareDevice) {
      successor = makeFirmwareDevice();
      next = successor;
    }
  }
  // The bus is called with modelMutex released, which is why next was copied.
  SimUsbBus::instance().unplug(*this);
  if (next) {
    SimUsbBus::instance().attach(next, busNumber());
  }
}

}  // namespace sim::usb
