/*
 * Copies what an open camera's device reports into a plain record, and packs and unpacks the
 * coarse-fine bias word. Both info getters go through one helper that compares the handle's device
 * type, so a DVXplorer handle given to the DAVIS getter yields a record of defaults. Generate and
 * parse share the same shifts and coarse width, so parsing a generated word gives back the fields
 * it was made from.
 */
#include "libcaer/Cameras.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "libcaer/DeviceHandle.h"

namespace {

constexpr unsigned fineShift = 4;
constexpr unsigned coarseShift = 12;
constexpr unsigned coarseWidth = 3;

caer_camera_info cameraInfo(caerDeviceHandle handle, std::uint16_t deviceType) {
  caer_camera_info info;
  if (handle == nullptr || handle->deviceType != deviceType) return info;
  const auto camera = handle->device->cameraInfo();
  info.deviceID = static_cast<std::int16_t>(camera.deviceID);
  // The record's 9 bytes start zeroed and at most 8 are filled, so the text stays null-terminated;
  // a 12-character serial keeps its first 8.
  const auto length = std::min(camera.deviceSerialNumber.size(), sizeof(info.deviceSerialNumber) - 1);
  std::memcpy(info.deviceSerialNumber, camera.deviceSerialNumber.data(), length);
  info.deviceUSBBusNumber = camera.deviceUSBBusNumber;
  info.deviceUSBDeviceAddress = camera.deviceUSBDeviceAddress;
  // Points into the handle's own string, so it is valid only until the device is closed.
  info.deviceString = handle->description.data();
  info.firmwareVersion = camera.firmwareVersion;
  info.logicVersion = camera.logicVersion;
  info.deviceIsMaster = camera.deviceIsMaster;
  info.chipID = camera.chipID;
  info.dvsSizeX = camera.dvsSizeX;
  info.dvsSizeY = camera.dvsSizeY;
  return info;
}

}  // namespace

std::uint16_t caerBiasCoarseFineGenerate(caer_bias_coarsefine coarseFineBias) {
  // Without this check a coarse value of 8 would set bit 15, outside the field. The 8-bit fine
  // value cannot overflow its field.
  if (coarseFineBias.coarseValue >= (1U << coarseWidth)) {
    throw std::invalid_argument("caerBiasCoarseFineGenerate: coarseValue " +
                                std::to_string(coarseFineBias.coarseValue) + " does not fit its " +
                                std::to_string(coarseWidth) + "-bit field");
  }
  unsigned word = 0;
  word |= coarseFineBias.enabled ? 1U : 0U;
  word |= coarseFineBias.sexN ? 2U : 0U;
  word |= coarseFineBias.typeNormal ? 4U : 0U;
  word |= coarseFineBias.currentLevelNormal ? 8U : 0U;
  // With all four flags set, fine 32 and coarse 5 give 0x000F | 0x0200 | 0x5000 = 0x520F.
  word |= static_cast<unsigned>(coarseFineBias.fineValue) << fineShift;
  word |= static_cast<unsigned>(coarseFineBias.coarseValue) << coarseShift;
  return static_cast<std::uint16_t>(word);
}

caer_bias_coarsefine caerBiasCoarseFineParse(std::uint16_t coarseFineBias) {
  caer_bias_coarsefine bias;
  bias.enabled = (coarseFineBias & 1U) != 0;
  bias.sexN = (coarseFineBias & 2U) != 0;
  bias.typeNormal = (coarseFineBias & 4U) != 0;
  bias.currentLevelNormal = (coarseFineBias & 8U) != 0;
  bias.fineValue = static_cast<std::uint8_t>((coarseFineBias >> fineShift) & 0xFFU);
  // The mask drops bit 15, so 0xD20F parses to coarse 5 just as 0x520F does.
  bias.coarseValue = static_cast<std::uint8_t>((coarseFineBias >> coarseShift) & ((1U << coarseWidth) - 1U));
  return bias;
}

caer_davis_info caerDavisInfoGet(caerDeviceHandle handle) {
  return cameraInfo(handle, CAER_DEVICE_DAVIS);
}

caer_dvx_info caerDVXplorerInfoGet(caerDeviceHandle handle) {
  return cameraInfo(handle, CAER_DEVICE_DVXPLORER);
}
