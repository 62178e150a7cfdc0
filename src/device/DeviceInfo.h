#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "ruvex/Meta.h"

namespace device {

// The description of an attached device: what discoverers list, what the
// controller keys its opened devices by and what builders open.
struct DeviceInfo {
  std::string serial_number;
  std::uint32_t usb_bus_number = 0;
  std::uint32_t usb_device_address = 0;
  std::int32_t logic_version = 0;
  std::string device_type_name;
  std::uint8_t daughter_board_num = 0;

  DeviceInfo() = default;
  DeviceInfo(const DeviceInfo&) = default;
  DeviceInfo(DeviceInfo&&) = default;
  DeviceInfo& operator=(const DeviceInfo&) = default;
  DeviceInfo& operator=(DeviceInfo&&) = default;
  // The numbers come in as Python and older callers give them, signed; they
  // are stored as the unsigned fields take them (-1 becomes 4294967295).
  DeviceInfo(std::string serialNumber, std::int32_t usbBusNumber, std::int32_t usbDeviceAddress,
             std::int32_t logicVersion, std::string deviceTypeName);

  // "Bus <bus> Device <address> <type name>"
  std::string getDescription() const;

  bool operator==(const DeviceInfo&) const = default;
  // One physical device is one place on the bus: only bus number and address
  // order descriptions.
  bool operator<(const DeviceInfo& other) const {
    return std::tie(usb_bus_number, usb_device_address) <
           std::tie(other.usb_bus_number, other.usb_device_address);
  }
};

}  // namespace device

template <>
struct ruvex::MetaHolder<device::DeviceInfo> {
  using D = device::DeviceInfo;
  static constexpr auto members = std::make_tuple(
      member("serial_number", &D::serial_number), member("usb_bus_number", &D::usb_bus_number),
      member("usb_device_address", &D::usb_device_address), member("logic_version", &D::logic_version),
      member("device_type_name", &D::device_type_name), member("daughter_board_num", &D::daughter_board_num));
  static constexpr auto constructors = std::make_tuple(
      Constructor<>{}, constructor<const D&>(parameters("other")),
      constructor<std::string, std::int32_t, std::int32_t, std::int32_t, std::string>(parameters(
          "serial_number", "usb_bus_number", "usb_device_address", "logic_version", "device_type_name")));
};

template <>
struct ruvex::MetaFunctionHolder<device::DeviceInfo> {
  static constexpr auto memberFuncs = std::make_tuple(method("__str__", &device::DeviceInfo::getDescription));
};
