#pragma once

// Device kinds that are not part of the module (the simulated boards of the
// tests) register into the module's registries through this host. Those
// registries are private to the module, which is built with hidden
// visibility, so the module exports one C function that hands the host out:
//   extern "C" const device::PluginHost* talvo_device_plugin_host();
// An extension module of the tests, imported after talvo, looks the function
// up in the talvo library already loaded and registers its kinds. The module
// itself loads nothing and adds nothing to Python for it.

#include <memory>
#include <string>

#include "device/DeviceDiscovererInterface.h"
#include "device/DeviceFactory.h"
#include "device/DeviceRegistry.h"
#include "ruvex/python/Remote.h"

namespace device {

struct PluginHost {
  void (*registerDiscoverer)(const std::string& name, std::unique_ptr<DeviceDiscovererInterface> discoverer);
  void (*registerDeviceBuilder)(const std::string& name, DeviceFactory::Builder builder);
  void (*registerDeviceStoreHelper)(const std::string& name, DeviceStoreHelper helper);
  // Files the remote binding rule of an element type under its registered name.
  void (*addRemoteRule)(const std::string& typeName, ruvex::python::Remote::Rule rule);
};

inline constexpr const char* pluginHostSymbol = "talvo_device_plugin_host";

}  // namespace device

extern "C" {
using TalvoDevicePluginHost = const device::PluginHost* (*)();
}
