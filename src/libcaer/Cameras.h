#pragma once

// The camera functions of the library layer: the information of an open
// DAVIS or DVXplorer camera, and the coarse-fine bias words of the DAVIS.
//
// Coarse-fine bias word (bit 0 the lowest): 0 enabled, 1 sexN, 2 typeNormal,
// 3 currentLevelNormal, 4-11 fine, 12-14 coarse. Generate refuses a coarse
// value wider than its field (std::invalid_argument); parse reads the fields
// back from the low 16 bits.

#include <cstdint>

#include "libcaer/Devices.h"

inline constexpr std::uint16_t CAER_DEVICE_DAVIS = 4;
inline constexpr std::uint16_t CAER_DEVICE_DVXPLORER = 8;

// The host-side data exchange settings, and in them whether getting data waits
// for a container.
inline constexpr std::int8_t CAER_HOST_CONFIG_DATAEXCHANGE = -2;
inline constexpr std::uint8_t CAER_HOST_CONFIG_DATAEXCHANGE_BLOCKING = 1;

// The DAVIS bias module and the two photoreceptor biases in it.
inline constexpr std::int8_t DAVIS_CONFIG_BIAS = 5;
inline constexpr std::uint8_t DAVIS_CONFIG_BIAS_PR = 8;
inline constexpr std::uint8_t DAVIS_CONFIG_BIAS_PRSF = 9;

struct caer_bias_coarsefine {
  std::uint8_t coarseValue = 0;
  std::uint8_t fineValue = 0;
  bool enabled = false;
  bool sexN = false;
  bool typeNormal = false;
  bool currentLevelNormal = false;
};

// What an open camera reports; the DAVIS and the DVXplorer report the same
// fields.
struct caer_camera_info {
  std::int16_t deviceID = 0;
  char deviceSerialNumber[9] = {};
  std::uint8_t deviceUSBBusNumber = 0;
  std::uint8_t deviceUSBDeviceAddress = 0;
  char* deviceString = nullptr;
  std::int16_t firmwareVersion = 0;
  std::int16_t logicVersion = 0;
  bool deviceIsMaster = false;
  std::int16_t chipID = 0;
  std::int16_t dvsSizeX = 0;
  std::int16_t dvsSizeY = 0;
};
using caer_davis_info = caer_camera_info;
using caer_dvx_info = caer_camera_info;

std::uint16_t caerBiasCoarseFineGenerate(caer_bias_coarsefine coarseFineBias);
caer_bias_coarsefine caerBiasCoarseFineParse(std::uint16_t coarseFineBias);

// The information of an open camera of the type; all zero for another handle.
caer_davis_info caerDavisInfoGet(caerDeviceHandle handle);
caer_dvx_info caerDVXplorerInfoGet(caerDeviceHandle handle);
