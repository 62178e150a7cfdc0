// The entry through which device kinds from outside the module reach its
// registries; see DevicePluginHost.h.

#include "bindings/DevicePluginHost.h"

#include "device/DeviceController.h"

namespace {

const device::PluginHost host{
    &device::DeviceController::registerDiscoverer,
    [](const std::string& name, device::DeviceFactory::Builder builder) {
      device::DeviceFactory::getInstance().registerDeviceBuilder(name, std::move(builder));
    },
    &device::DeviceController::registerDeviceStoreHelper,
    [](const std::string& typeName, ruvex::python::Remote::Rule rule) {
      ruvex::python::Remote::rules().try_emplace(typeName, std::move(rule));
    },
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const device::PluginHost* talvo_device_plugin_host() {
  return &host;
}
