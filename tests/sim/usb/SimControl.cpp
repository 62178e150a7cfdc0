/*
 * Plain C entry points that turn numbers and strings into calls on the one simulated bus of the
 * process. The plug functions build a device model, hand it to the bus and return its place there
 * packed into an int; later calls find the device again by scanning the attached devices for that
 * bus number and address. No pointer to a device crosses the interface, so one that has been
 * unplugged in the meantime is simply not found.
 */
#include "sim/usb/SimControl.h"

#include <algorithm>
#include <memory>

#include "sim/usb/SimFx3Board.h"
#include "sim/usb/SimFx3BootLoader.h"
#include "sim/usb/SimOpalKelly.h"
#include "sim/usb/SimPlainUsbDevice.h"
#include "sim/usb/SimUsbBus.h"

namespace {

using sim::usb::SimUsbBus;
using sim::usb::SimUsbDevice;

// The returned share keeps the device alive for the caller even when it is unplugged meanwhile.
std::shared_ptr<SimUsbDevice> deviceAt(unsigned busNumber, unsigned address) {
  for (const auto& device : SimUsbBus::instance().attachedDevices()) {
    if (device->busNumber() == busNumber && device->address() == address) return device;
  }
  return nullptr;
}

// The FPGA of an FX3 board or an Opal Kelly module, or nullptr.
sim::SimFpga* fpgaOf(SimUsbDevice* device) {
  if (auto* board = dynamic_cast<sim::usb::SimFx3Board*>(device)) return &board->fpga();
  if (auto* module = dynamic_cast<sim::usb::SimOpalKelly*>(device)) return &module->fpga();
  return nullptr;
}

// Bus 2, address 5 gives (2 << 8) | 5 = 517.
int location(const SimUsbDevice& device) { return (device.busNumber() << 8) | device.address(); }

}  // namespace

extern "C" {

int talvo_sim_plug_fx3_board(unsigned chipSetId, const char* serialNumber, unsigned productId,
                             unsigned busNumber) {
  // The casts keep the low bits only: a product id of 0x15BC1 becomes 0x5BC1.
  auto board = std::make_shared<sim::usb::SimFx3Board>(static_cast<std::uint8_t>(chipSetId), serialNumber,
                                                       static_cast<std::uint16_t>(productId));
  return location(*SimUsbBus::instance().plug(board, static_cast<std::uint8_t>(busNumber)));
}

int talvo_sim_plug_fx3_boot_loader(unsigned busNumber) {
  // The boot loader gets a factory, not a board, so the board with its default ids is made only
  // once the firmware jump asks for it.
  auto blank =
      std::make_shared<sim::usb::SimFx3BootLoader>([] { return std::make_shared<sim::usb::SimFx3Board>(); });
  return location(*SimUsbBus::instance().plug(blank, static_cast<std::uint8_t>(busNumber)));
}

int talvo_sim_plug_opal_kelly(const char* serialNumber, unsigned busNumber) {
  auto module = std::make_shared<sim::usb::SimOpalKelly>(serialNumber);
  return location(*SimUsbBus::instance().plug(module, static_cast<std::uint8_t>(busNumber)));
}

int talvo_sim_plug_usb_device(unsigned vendorId, unsigned productId, const char* serialNumber,
                              unsigned busNumber) {
  auto device = std::make_shared<sim::usb::SimPlainUsbDevice>(
      static_cast<std::uint16_t>(vendorId), static_cast<std::uint16_t>(productId), serialNumber);
  return location(*SimUsbBus::instance().plug(device, static_cast<std::uint8_t>(busNumber)));
}

int talvo_sim_unplug(unsigned busNumber, unsigned address) {
  const auto device = deviceAt(busNumber, address);
  if (!device) return -1;
  SimUsbBus::instance().unplug(*device);
  return 0;
}

void talvo_sim_unplug_all() { SimUsbBus::instance().unplugAll(); }

int talvo_sim_fail_transfer(unsigned busNumber, unsigned address, int n) {
  const auto device = deviceAt(busNumber, address);
  if (!device) return -1;
  device->failTransfer(n);
  return 0;
}

int talvo_sim_set_fpga_paused(unsigned busNumber, unsigned address, int paused) {
  const auto device = deviceAt(busNumber, address);
  // A dynamic_cast of a null pointer gives null, so a missing device and one without an FPGA both
  // end in the -1 below.
  auto* fpga = fpgaOf(device.get());
  if (fpga == nullptr) return -1;
  if (paused != 0) {
    fpga->setProcessingPaused(true);
  } else {
    fpga->resumeProcessing();
  }
  return 0;
}

long talvo_sim_transfer_count(unsigned busNumber, unsigned address) {
  const auto device = deviceAt(busNumber, address);
  return device ? static_cast<long>(device->transferCount()) : -1;
}

int talvo_sim_flash_bytes(unsigned busNumber, unsigned address, std::size_t start, std::size_t length,
                          unsigned char* out) {
  const auto board = std::dynamic_pointer_cast<sim::usb::SimFx3Board>(deviceAt(busNumber, address));
  if (!board) return -1;
  const auto bytes = board->flashBytes(start, length);
  // The caller's buffer must have room for all bytes that flashBytes returned; nothing here can
  // check its size.
  std::copy(bytes.begin(), bytes.end(), out);
  return 0;
}

int talvo_sim_count_devices(unsigned vendorId, unsigned productId) {
  const auto devices = SimUsbBus::instance().attachedDevices();
  return static_cast<int>(std::count_if(devices.begin(), devices.end(), [&](const auto& device) {
    // The ids are compared at full width, without the casts of the plug functions.
    return device->vendorId() == vendorId && device->productId() == productId;
  }));
}

long talvo_sim_live_devices() { return SimUsbDevice::liveCount(); }
}
