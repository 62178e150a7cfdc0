#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/DeviceDiscovererInterface.h"
#include "device/DeviceInfo.h"
#include "device/DeviceRegistry.h"
#include "device/OpenedDevice.h"
#include "ruvex/Meta.h"

namespace ruvex {
class Store;
}

namespace device {

// Lists the attached devices, opens them by description under a name into
// the node's store, lists and closes what it opened. It lives in that store
// itself and is served on the node's dispatcher thread under the store lock,
// so it needs no lock of its own.
class DeviceController {
 public:
  explicit DeviceController(ruvex::Store& store);
  DeviceController(const DeviceController&) = delete;
  DeviceController& operator=(const DeviceController&) = delete;
  // Closes every device it opened.
  virtual ~DeviceController();

  static void registerDiscoverer(const std::string& name,
                                 std::unique_ptr<DeviceDiscovererInterface> discoverer);
  static void registerDeviceStoreHelper(const std::string& name, DeviceStoreHelper helper);

  std::vector<DeviceInfo> getUnopenedDevices();
  std::vector<OpenedDevice> getOpenedDevices();
  OpenedDevice openDevice(const DeviceInfo& info, const std::string& name);
  void closeDevice(const std::string& name);

 private:
  std::map<DeviceInfo, OpenedDevice> openedDevices;
  std::map<std::string, DeviceInfo> names;
  ruvex::Store& store;
};

}  // namespace device

template <>
struct ruvex::MetaFunctionHolder<device::DeviceController> {
  using C = device::DeviceController;
  static constexpr auto memberFuncs =
      std::make_tuple(method("get_unopened_devices", &C::getUnopenedDevices),
                      method("get_opened_devices", &C::getOpenedDevices),
                      method("open_device", &C::openDevice, parameters("info", "name")),
                      method("close_device", &C::closeDevice, parameters("name")));
};
