/*
 * Lists attached devices by vendor and product id, and tests whether one at a given bus and
 * address can be claimed. Both queries build a DeviceList, which owns a temporary context and its
 * device list until the function returns, and check it before walking it. Handles are opened and
 * closed within that time, so no libusb object outlives a query.
 */
#include "usb/Enumerator.h"

#include <libusb-1.0/libusb.h>

#include <array>
#include <iostream>
#include <string>

#include "usb/Contexts.h"
#include "vessa/Logger.h"

namespace usb {

namespace {

const vessa::Logger& logger() {
  static constinit const vessa::Logger category{"usb::Enumerator"};
  return category;
}

constexpr int SerialNumberBufferBytes = 50;

// An empty result covers a device that will not open, an index of 0 (no serial string) and a
// failed read alike. The returned length leaves out the terminator, so the 50-byte buffer yields
// at most 49 characters.
std::string readSerialNumber(libusb_device* device, std::uint8_t index) {
  libusb_device_handle* handle = nullptr;
  const int opened = libusb_open(device, &handle);
  if (opened != 0) {
    logger().debug("Cannot open device %d:%d to read its serial number: %d", libusb_get_bus_number(device),
                   libusb_get_device_address(device), opened);
    return {};
  }
  std::array<unsigned char, SerialNumberBufferBytes> buffer{};
  const int length =
      libusb_get_string_descriptor_ascii(handle, index, buffer.data(), SerialNumberBufferBytes);
  libusb_close(handle);
  if (length <= 0) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(length));
}

// A temporary context and its device list, released together.
class DeviceList {
 public:
  DeviceList() {
    if (initContext(&context) != 0) {
      context = nullptr;
      return;
    }
    // A negative return is kept in length, which is how hasList tells a failed listing from an
    // empty one.
    length = libusb_get_device_list(context, &devices);
  }
  DeviceList(const DeviceList&) = delete;
  DeviceList& operator=(const DeviceList&) = delete;
  // The list goes before the context its devices belong to; the 1 also drops the list's reference
  // on each device.
  ~DeviceList() {
    if (devices != nullptr) {
      libusb_free_device_list(devices, 1);
    }
    if (context != nullptr) {
      exitContext(context);
    }
  }

  bool hasContext() const { return context != nullptr; }
  bool hasList() const { return hasContext() && length >= 0; }
  libusb_device** begin() const { return devices; }
  libusb_device** end() const { return devices + length; }
  long size() const { return static_cast<long>(length); }

 private:
  libusb_context* context = nullptr;
  libusb_device** devices = nullptr;
  ssize_t length = -1;
};

}  // namespace

// The result is borrowed from the list: open it before the list is freed with its references. A
// negative length finds nothing.
libusb_device* findDeviceInList(unsigned short busNumber, unsigned short deviceAddress, libusb_device** list,
                                long length) {
  for (long i = 0; i < length; ++i) {
    if (libusb_get_bus_number(list[i]) == busNumber && libusb_get_device_address(list[i]) == deviceAddress) {
      return list[i];
    }
  }
  return nullptr;
}

std::vector<device::DeviceInfo> getDevicesWithVidPid(VendorId vendorId, ProductId productId) {
  std::vector<device::DeviceInfo> found;
  const DeviceList list;
  if (!list.hasContext()) {
    std::cout << "Error initializing libusb" << std::endl;
    return found;
  }
  if (!list.hasList()) {
    std::cout << "Error getting devices" << std::endl;
    return found;
  }
  for (libusb_device* candidate : list) {
    libusb_device_descriptor descriptor{};
    // Ids are compared first, so that just the matching devices are opened for their serial
    // number.
    if (libusb_get_device_descriptor(candidate, &descriptor) != 0 || descriptor.idVendor != vendorId.value ||
        descriptor.idProduct != productId.value) {
      continue;
    }
    device::DeviceInfo info;
    info.usb_bus_number = libusb_get_bus_number(candidate);
    info.usb_device_address = libusb_get_device_address(candidate);
    info.serial_number = readSerialNumber(candidate, descriptor.iSerialNumber);
    info.logic_version = 0;
    info.device_type_name = "usb";
    info.daughter_board_num = 0;
    found.push_back(std::move(info));
  }
  return found;
}

bool IsLibUsbDeviceReadyToClaim(unsigned short busNumber, unsigned short deviceAddress) {
  const DeviceList list;
  if (!list.hasList()) {
    return false;
  }
  libusb_device* found = findDeviceInList(busNumber, deviceAddress, list.begin(), list.size());
  if (found == nullptr) {
    return false;
  }
  libusb_device_handle* handle = nullptr;
  if (libusb_open(found, &handle) != 0) {
    return false;
  }
  // A kernel driver holding interface 0 would make the claim fail as busy. The detach result is
  // not checked, since a driver still bound shows up in the claim.
  if (libusb_kernel_driver_active(handle, 0) == 1) {
    libusb_detach_kernel_driver(handle, 0);
  }
  const bool claimed = libusb_claim_interface(handle, 0) == 0;
  libusb_close(handle);
  return claimed;
}

}  // namespace usb
