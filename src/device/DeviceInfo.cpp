/*
 * Builds device descriptions from signed numbers and formats them as readable text, which Python
 * sees as the string form.
 */
#include "device/DeviceInfo.h"

#include <utility>

namespace device {

DeviceInfo::DeviceInfo(std::string serialNumber, std::int32_t usbBusNumber, std::int32_t usbDeviceAddress,
                       std::int32_t logicVersion, std::string deviceTypeName)
    : serial_number(std::move(serialNumber)),
      usb_bus_number(static_cast<std::uint32_t>(usbBusNumber)),
      usb_device_address(static_cast<std::uint32_t>(usbDeviceAddress)),
      logic_version(logicVersion),
      device_type_name(std::move(deviceTypeName)) {}

// Bus 1, address 5 and type "X" give "Bus 1 Device 5 X"; serial number and logic version are left
// out.
std::string DeviceInfo::getDescription() const {
  return "Bus " + std::to_string(usb_bus_number) + " Device " + std::to_string(usb_device_address) + " " +
         device_type_name;
}

}  // namespace device
