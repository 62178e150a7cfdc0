/*
 * Keeps the record of devices opened from discovered descriptions, in two maps that must agree:
 * one from description to opened record, one from name to description. Opening runs the builder
 * and then the store helper registered for the device type, and enters both maps only once the
 * store has taken the device. Closing goes back from name to description to store reference. The
 * registries behind the static functions are process-wide, while the maps belong to one
 * controller.
 */
#include "device/DeviceController.h"

#include <functional>
#include <iostream>
#include <stdexcept>

#include "device/DeviceFactory.h"
#include "ruvex/Store.h"
#include "vessa/Logger.h"

namespace device {

namespace {
// Constant-initialised, so it can already be used by registrars that run while the library loads.
const vessa::Logger& logger() {
  static constinit const vessa::Logger category{"device::DeviceController"};
  return category;
}
}  // namespace

DeviceController::DeviceController(ruvex::Store& store) : store(store) {}

DeviceController::~DeviceController() {
  // When the whole store is torn down, the devices (inserted after the
  // controller) are gone already and these erasures find nothing.
  try {
    for (const auto& [info, record] : openedDevices) {
      store.erase(record.store_ref);
    }
  } catch (const std::exception& error) {
    logger().fatal(std::string("Closing the opened devices failed: ") + error.what());
  } catch (...) {
    logger().fatal("Closing the opened devices failed");
  }
}

// The first registration under a name stays; a later discoverer of that name is destroyed on
// return. Builders behave the other way round, the later one replacing the earlier.
void DeviceController::registerDiscoverer(const std::string& name,
                                          std::unique_ptr<DeviceDiscovererInterface> discoverer) {
  auto& discoverers = getDiscoverers();
  if (discoverers.count(name) != 0) return;
  logger().debug("registerDiscoverer registering for " + name);
  discoverers.emplace(name, std::move(discoverer));
}

void DeviceController::registerDeviceStoreHelper(const std::string& name, DeviceStoreHelper helper) {
  auto& helpers = getDeviceStoreHelpers();
  if (helpers.count(name) != 0) return;
  vessa::Logger("device::registerDeviceStoreHelper")
      .debug("registerDeviceStoreHelper registering for " + name);
  helpers.emplace(name, std::move(helper));
}

std::vector<DeviceInfo> DeviceController::getUnopenedDevices() {
  logger().debug("getUnopenedDevices");
  std::vector<DeviceInfo> unopened;
  for (const auto& [name, discoverer] : getDiscoverers()) {
    for (DeviceInfo& info : discoverer->getDevices()) {
      // The lookup compares bus number and address alone, so a listing that differs in serial
      // number or type still counts as opened.
      if (openedDevices.count(info) == 0) unopened.push_back(std::move(info));
    }
  }
  return unopened;
}

std::vector<OpenedDevice> DeviceController::getOpenedDevices() {
  logger().debug("getOpenedDevices");
  std::vector<OpenedDevice> opened;
  opened.reserve(openedDevices.size());
  for (const auto& [info, record] : openedDevices) opened.push_back(record);
  return opened;
}

OpenedDevice DeviceController::openDevice(const DeviceInfo& info, const std::string& name) {
  logger().debug("openDevice");
  // The requested name is ignored here: a device open as "a" and asked for as "b" comes back with
  // its record named "a", and "b" stays free.
  if (const auto open = openedDevices.find(info); open != openedDevices.end()) {
    std::cout << "This device is already opened with name: " << open->second.name << std::endl;
    return open->second;
  }
  if (names.count(name) != 0) {
    // Handing back the other device's record would let the caller believe
    // its own device is open.
    std::cout << "There is a device called " << name << " opened." << std::endl;
    throw std::runtime_error("There is a device called " + name + " opened.");
  }
  // Looked up before building: a device built without a helper to store it
  // could not be destroyed again, its type being known only to its family.
  auto& factory = DeviceFactory::getInstance();
  const auto helper = getDeviceStoreHelpers().find(info.device_type_name);
  // With neither helper nor builder, control passes on to getDevice, which throws an error naming
  // the type. The helper is therefore valid wherever it is dereferenced below.
  if (helper == getDeviceStoreHelpers().end() && factory.hasDeviceBuilder(info.device_type_name)) {
    throw std::bad_function_call();
  }
  std::any device = factory.getDevice(info);
  // If this throws, neither map has been touched and the name can be used again.
  const ruvex::StoreRef reference = helper->second(device, name, store);
  names.emplace(name, info);
  const auto [entry, inserted] = openedDevices.emplace(info, OpenedDevice(info, name, reference));
  return entry->second;
}

void DeviceController::closeDevice(const std::string& name) {
  const auto named = names.find(name);
  if (named == names.end()) return;
  const auto open = openedDevices.find(named->second);
  if (open != openedDevices.end()) {
    // The reference is read from the record, so the store's element goes before the record does.
    store.erase(open->second.store_ref);
    openedDevices.erase(open);
  }
  names.erase(named);
}

}  // namespace device
