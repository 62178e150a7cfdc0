#pragma once

// Device kinds that live outside the module (the simulated boards of the
// tests) register through this host: a shared library named in the
// environment variable TALVO_DEVICE_PLUGINS (paths separated by ':') is loaded
// when the module is imported, and its function
//   extern "C" void talvo_register_device_plugin(const device::PluginHost&)
// is called. The module's registries are private to it, so the plugin reaches
// them only through these entries.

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

}  // namespace device

extern "C" {
using TalvoRegisterDevicePlugin = void (*)(const device::PluginHost&);
}
