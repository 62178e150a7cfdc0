// The test device kind as a device plugin of the talvo module: tests name this
// library in TALVO_DEVICE_PLUGINS, so that the production module carries no
// test device while the registration path is the one families use.

#include <memory>

#include "bindings/DevicePluginHost.h"
#include "device/Registrars.h"
#include "ruvex/python/Remote.h"
#include "sim/device/SimModuleBoard.h"
#include "sim/device/SimTestBoard.h"

namespace {

template <class T>
void addRule(const device::PluginHost& host) {
  ruvex::python::Remote::addType<T>();
  const std::string typeName = ruvex::registeredName<T>();
  host.addRemoteRule(typeName, ruvex::python::Remote::rules().at(typeName));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void talvo_register_device_plugin(
    const device::PluginHost& host) {
  using simdevice::SimTestBoard;
  host.registerDiscoverer(simdevice::SimTestBoardName, std::make_unique<simdevice::SimTestBoardDiscoverer>());
  host.registerDeviceBuilder(simdevice::SimTestBoardName, device::makeDeviceBuilder<SimTestBoard>());
  host.registerDeviceStoreHelper(simdevice::SimTestBoardName, device::makeDeviceStoreHelper<SimTestBoard>());
  // The rules are made here, where the proxy classes of the types are
  // generated, and filed with the module's rules.
  addRule<SimTestBoard>(host);
  // The board of plexa modules is served by a hub of its own
  // (module_board_hub); only its proxy is needed here.
  addRule<simdevice::SimModuleBoard>(host);
}
