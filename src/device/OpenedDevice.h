#pragma once

#include <string>
#include <tuple>

#include "device/DeviceInfo.h"
#include "ruvex/Meta.h"
#include "ruvex/StoreRef.h"

namespace device {

// A device the controller opened: its description, the name of its element
// in the node's store and that element's reference. The reference is only
// meaningful to the controller that made the record; it is not serialised.
struct OpenedDevice {
  DeviceInfo device_info;
  std::string name;
  ruvex::StoreRef store_ref{0, 0};

  OpenedDevice() = default;
  OpenedDevice(const DeviceInfo& deviceInfo, std::string name, const ruvex::StoreRef& storeRef)
      : device_info(deviceInfo), name(std::move(name)), store_ref(storeRef) {}
};

}  // namespace device

template <>
struct ruvex::MetaHolder<device::OpenedDevice> {
  using O = device::OpenedDevice;
  static constexpr auto members =
      std::make_tuple(member("device_info", &O::device_info), member("name", &O::name));
};
