// The test device kind as an extension module of its own, talvo_simdevice:
// imported after talvo, it registers the simulated boards into the registries
// of the talvo library loaded in the process, so that the installed module
// carries no test device while the registration path is the one families use.
// It serves and proxies its types with its own copy of the generic machinery;
// only the registries are the module's.

#include <dlfcn.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bindings/DevicePluginHost.h"
#include "device/Registrars.h"
#include "ruvex/python/Remote.h"
#include "sim/device/SimModuleBoard.h"
#include "sim/device/SimTestBoard.h"

namespace py = pybind11;

namespace {

// The host of the talvo library that Python has loaded: the library is only
// looked up, never loaded here.
const device::PluginHost& loadedHost() {
  const auto path = py::module_::import("talvo").attr("__file__").cast<std::string>();
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) throw std::runtime_error("talvo is not loaded from " + path);
  auto entry = reinterpret_cast<TalvoDevicePluginHost>(dlsym(library, device::pluginHostSymbol));
  // Python keeps the library loaded; this only gives back the reference taken above.
  dlclose(library);
  if (entry == nullptr) throw std::runtime_error(path + " has no " + device::pluginHostSymbol);
  return *entry();
}

template <class T>
void addRule(const device::PluginHost& host) {
  ruvex::python::Remote::addType<T>();
  const std::string typeName = ruvex::registeredName<T>();
  host.addRemoteRule(typeName, ruvex::python::Remote::rules().at(typeName));
}

}  // namespace

PYBIND11_MODULE(talvo_simdevice, /*module*/) {
  using simdevice::SimTestBoard;
  const device::PluginHost& host = loadedHost();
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
