#include "sim/usb/SimUsbBus.h"

#include <algorithm>
#include <stdexcept>

namespace sim::usb {

// Made as the library loads rather than on first use, so that no thread is
// the first to make it: a child forked while one was would wait for it.
SimUsbBus SimUsbBus::theBus;

SimUsbBus& SimUsbBus::instance() { return theBus; }

void SimUsbBus::attach(std::shared_ptr<SimUsbDevice> device, std::uint8_t busNumber) {
  std::lock_guard lock(mutex);
  device->setLocation(busNumber, freeAddress(busNumber));
  device->setAttached(true);
  devices.push_back(std::move(device));
}

std::uint8_t SimUsbBus::freeAddress(std::uint8_t busNumber) {
  // Addresses count up as on a real bus, so a re-enumerated device comes back
  // under a new one.
  std::uint8_t candidate = lastAddress;
  for (int tries = 0; tries < 127; ++tries) {
    candidate = static_cast<std::uint8_t>(candidate % 127 + 1);
    const bool used = std::any_of(devices.begin(), devices.end(), [&](const auto& device) {
      return device->busNumber() == busNumber && device->address() == candidate;
    });
    if (!used && candidate != 1) {
      lastAddress = candidate;
      return candidate;
    }
  }
  throw std::runtime_error("simulated bus is full");
}

void SimUsbBus::unplug(SimUsbDevice& device) {
  std::lock_guard lock(mutex);
  device.setAttached(false);
  std::erase_if(devices, [&device](const auto& attached) { return attached.get() == &device; });
}

void SimUsbBus::unplugAll() {
  std::lock_guard lock(mutex);
  for (const auto& device : devices) {
    device->setAttached(false);
  }
  devices.clear();
}

std::vector<std::shared_ptr<SimUsbDevice>> SimUsbBus::attachedDevices() const {
  std::lock_guard lock(mutex);
  return devices;
}

void SimUsbBus::reportMisuse(std::string what) {
  std::lock_guard lock(mutex);
  misuseReports.push_back(std::move(what));
}

std::vector<std::string> SimUsbBus::misuses() const {
  std::lock_guard lock(mutex);
  return misuseReports;
}

void SimUsbBus::clearMisuses() {
  std::lock_guard lock(mutex);
  misuseReports.clear();
}

}  // namespace sim::usb
