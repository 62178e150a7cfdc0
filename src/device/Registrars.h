#pragma once

// Registrar objects: a family declares one of each per device-type name at
// namespace scope, and its discoverer, builder and store helper are in the
// registries before anything can ask for them.

#include <any>
#include <memory>
#include <string>

#include "device/DeviceController.h"
#include "device/DeviceFactory.h"
#include "device/DeviceRegistry.h"
#include "ruvex/Store.h"

namespace device {

// Builds a new T from the description; the any holds the plain pointer.
template <class T>
DeviceFactory::Builder makeDeviceBuilder() {
  return [](const DeviceInfo& info) { return std::any(new T(info)); };
}

// Takes the T that a builder made out of the any and hands it to the store.
template <class T>
DeviceStoreHelper makeDeviceStoreHelper() {
  return [](std::any& device, const std::string& elementName, ruvex::Store& store) {
    std::unique_ptr<T> owned(std::any_cast<T*>(device));
    device.reset();
    // A refused name destroys the device with `owned`.
    return store.insert<T>(elementName, std::move(owned));
  };
}

template <class D>
struct DiscovererRegistrar {
  explicit DiscovererRegistrar(const std::string& name) {
    DeviceController::registerDiscoverer(name, std::make_unique<D>());
  }
};

template <class T>
struct DeviceBuilderRegistrar {
  explicit DeviceBuilderRegistrar(const std::string& name) {
    DeviceFactory::getInstance().registerDeviceBuilder(name, makeDeviceBuilder<T>());
  }
};

template <class T>
struct DeviceStoreHelperRegistrar {
  explicit DeviceStoreHelperRegistrar(const std::string& name) {
    DeviceController::registerDeviceStoreHelper(name, makeDeviceStoreHelper<T>());
  }
};

}  // namespace device
