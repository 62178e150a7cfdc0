// The test device kind as a device plugin of the talvo module: tests name this
// library in TALVO_DEVICE_PLUGINS, so that the production module carries no
// test device while the registration path is the one families use.

#include <memory>

#include "bindings/DevicePluginHost.h"
#include "device/Registrars.h"
#include "ruvex/python/Remote.h"
#include "sim/device/SimTestBoard.h"

extern "C" __attribute__((visibility("default"))) void talvo_register_device_plugin(
    const device::PluginHost& host) {
  using simdevice::SimTestBoard;
  host.registerDiscoverer(simdevice::SimTestBoardName, std::make_unique<simdevice::SimTestBoardDiscoverer>());
  host.registerDeviceBuilder(simdevice::SimTestBoardName, device::makeDeviceBuilder<SimTestBoard>());
  host.registerDeviceStoreHelper(simdevice::SimTestBoardName, device::makeDeviceStoreHelper<SimTestBoard>());
  // The rule is made here, where the proxy class of the type is generated,
  // and filed with the module's rules.
  ruvex::python::Remote::addType<SimTestBoard>();
  const std::string typeName = ruvex::registeredName<SimTestBoard>();
  host.addRemoteRule(typeName, ruvex::python::Remote::rules().at(typeName));
}
