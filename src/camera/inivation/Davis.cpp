/*
 * Brings a DAVIS camera up and leaves its event traffic to the reader, to which start, stop and
 * the destructor forward. The constructor prints the camera's identity, sends the library
 * defaults, puts two biases on top and prints them as read back. The id counter is shared by the
 * cameras of this class and atomic, so constructions on several threads draw from it without a
 * race.
 */
#include "camera/inivation/Davis.h"

#include <cstdio>

#include "libcaer/Cameras.h"

namespace camera::inivation {

std::atomic<std::uint32_t> Davis::deviceId{1};

namespace {

// The two photoreceptor biases the cameras run with; P type, normal type and
// current level.
constexpr caer_bias_coarsefine photoreceptorBias(std::uint8_t coarse, std::uint8_t fine) {
  // Starts without values, so the fields must be assigned before the result can serve as a
  // compile-time constant.
  caer_bias_coarsefine bias;
  bias.coarseValue = coarse;
  bias.fineValue = fine;
  bias.enabled = true;
  bias.sexN = false;
  bias.typeNormal = true;
  bias.currentLevelNormal = true;
  return bias;
}

constexpr auto prBias = photoreceptorBias(2, 116);
constexpr auto prsfBias = photoreceptorBias(1, 33);

}  // namespace

// Members initialise in declaration order, so reader comes before device and sourceNode: its
// constructor may bind them but not use them. The first camera gets id 1, as fetch_add returns the
// old value.
Davis::Davis(const device::DeviceInfo& info)
    : reader(device, sourceNode),
      device(static_cast<std::uint16_t>(deviceId.fetch_add(1)), static_cast<std::uint8_t>(info.usb_bus_number),
             static_cast<std::uint8_t>(info.usb_device_address), info.serial_number) {
  const auto davisInfo = device.infoGet();
  std::printf("%s --- ID: %d, Master: %d, DVS X: %d, DVS Y: %d, Logic: %d.\n", davisInfo.deviceString,
              davisInfo.deviceID, davisInfo.deviceIsMaster, davisInfo.dvsSizeX, davisInfo.dvsSizeY,
              davisInfo.logicVersion);
  std::fflush(stdout);

  device.sendDefaultConfig();
  // Must follow sendDefaultConfig, which would otherwise overwrite both biases.
  device.configSet(DAVIS_CONFIG_BIAS, DAVIS_CONFIG_BIAS_PR, caerBiasCoarseFineGenerate(prBias));
  device.configSet(DAVIS_CONFIG_BIAS, DAVIS_CONFIG_BIAS_PRSF, caerBiasCoarseFineGenerate(prsfBias));

  const auto pr = caerBiasCoarseFineParse(
      static_cast<std::uint16_t>(device.configGet(DAVIS_CONFIG_BIAS, DAVIS_CONFIG_BIAS_PR)));
  const auto prsf = caerBiasCoarseFineParse(
      static_cast<std::uint16_t>(device.configGet(DAVIS_CONFIG_BIAS, DAVIS_CONFIG_BIAS_PRSF)));
  std::printf("New bias values --- PR-coarse: %d, PR-fine: %d, PRSF-coarse: %d, PRSF-fine: %d.\n",
              pr.coarseValue, pr.fineValue, prsf.coarseValue, prsf.fineValue);
  std::fflush(stdout);
}

Davis::~Davis() { reader.shutdown(); }

void Davis::start() { reader.start(); }

void Davis::stop() { reader.stop(); }

}  // namespace camera::inivation
