// Loads the device plugins named in TALVO_DEVICE_PLUGINS when the module is
// imported; see DevicePluginHost.h.

#include <dlfcn.h>

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>

#include "bindings/DevicePluginHost.h"
#include "device/DeviceController.h"
#include "ruvex/python/Binder.h"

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

void loadPlugin(const std::string& path) {
  // Never unloaded: the registries keep objects and functions of the plugin
  // until the process ends.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    throw std::runtime_error("Cannot load device plugin " + path + ": " + dlerror());
  }
  auto entry = reinterpret_cast<TalvoRegisterDevicePlugin>(dlsym(library, "talvo_register_device_plugin"));
  if (entry == nullptr) {
    throw std::runtime_error("Device plugin " + path + " has no talvo_register_device_plugin");
  }
  entry(host);
}

void loadPlugins(pybind11::module_&) {
  const char* paths = std::getenv("TALVO_DEVICE_PLUGINS");
  if (paths == nullptr) return;
  std::istringstream list(paths);
  for (std::string path; std::getline(list, path, ':');) {
    if (!path.empty()) loadPlugin(path);
  }
}

}  // namespace

RUVEX_PYTHON_REGISTRATION("talvo_load_device_plugins", loadPlugins);
