#pragma once

#include <cstdint>
#include <vector>

#include "device/DeviceInfo.h"

struct libusb_device;

namespace usb {

struct VendorId {
  std::uint16_t value = 0;
};
struct ProductId {
  std::uint16_t value = 0;
};

// The attached devices with the given ids, in libusb's order. A device that
// cannot be opened to read its serial number is listed with an empty one.
std::vector<device::DeviceInfo> getDevicesWithVidPid(VendorId vendorId, ProductId productId);

// Whether the device can be opened and its interface 0 claimed right now; a
// device that this process holds open gives false.
bool IsLibUsbDeviceReadyToClaim(unsigned short busNumber, unsigned short deviceAddress);

libusb_device* findDeviceInList(unsigned short busNumber, unsigned short deviceAddress, libusb_device** list,
                                long length);

}  // namespace usb
