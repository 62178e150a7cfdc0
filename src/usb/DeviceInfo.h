#pragma once

#include <cstdint>
#include <string>

namespace device {

// The description of an attached device as listings give it and boards open it.
struct DeviceInfo {
  std::string serial_number;
  std::int32_t usb_bus_number = 0;
  std::int32_t usb_device_address = 0;
  std::int32_t logic_version = 0;
  std::string device_type_name;
  std::uint8_t daughter_board_num = 0;

  bool operator==(const DeviceInfo&) const = default;
};

}  // namespace device
