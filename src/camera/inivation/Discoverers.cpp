/*
 * Finds attached iniVation cameras by one USB lookup per model, with the three discoverers
 * differing only in the product id and type name they pass to a common helper.
 */
#include "camera/inivation/Discoverers.h"

#include <cstdint>

#include "camera/inivation/DeviceTypes.h"
#include "usb/Enumerator.h"

namespace camera::inivation {

namespace {

std::vector<device::DeviceInfo> attached(std::uint16_t productId, const char* typeName) {
  auto found = usb::getDevicesWithVidPid(usb::VendorId{INIVATION_VENDOR_ID}, usb::ProductId{productId});
  // Iterates by reference so that the name lands in the records returned; with no match the result
  // stays empty.
  for (auto& info : found) info.device_type_name = typeName;
  return found;
}

}  // namespace

std::vector<device::DeviceInfo> Davis240Discoverer::getDevices() const {
  return attached(DAVIS_240_PRODUCT_ID, DAVIS_240_NAME);
}

std::vector<device::DeviceInfo> Davis346Discoverer::getDevices() const {
  return attached(DAVIS_346_PRODUCT_ID, DAVIS_346_NAME);
}

std::vector<device::DeviceInfo> DvXplorerDiscoverer::getDevices() const {
  return attached(DVX_PLORER_PRODUCT_ID, DVX_PLORER_NAME);
}

}  // namespace camera::inivation
