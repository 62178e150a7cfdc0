/*
 * Brings a DVXplorer up and hands its event traffic to the reader. The constructor opens the
 * device, prints its identity, then sends the defaults and turns on blocking data exchange. Start
 * and stop only forward to the reader.
 */
#include "camera/inivation/DvXplorer.h"

#include <cstdio>

#include "libcaer/Cameras.h"

namespace camera::inivation {

std::atomic<std::uint32_t> DvXplorer::deviceId{1};

DvXplorer::DvXplorer(const device::DeviceInfo& info)
    : reader(device, sourceNode),
      device(static_cast<std::uint16_t>(deviceId.fetch_add(1)), static_cast<std::uint8_t>(info.usb_bus_number),
             static_cast<std::uint8_t>(info.usb_device_address), info.serial_number) {
  const auto dvxInfo = device.infoGet();
  std::printf("%s --- ID: %d, DVS X: %d, DVS Y: %d, Firmware: %d, Logic: %d.\n", dvxInfo.deviceString,
              dvxInfo.deviceID, dvxInfo.dvsSizeX, dvxInfo.dvsSizeY, dvxInfo.firmwareVersion,
              dvxInfo.logicVersion);
  std::fflush(stdout);

  device.sendDefaultConfig();
  // With blocking on, a data request waits for events instead of returning empty-handed.
  device.configSet(CAER_HOST_CONFIG_DATAEXCHANGE, CAER_HOST_CONFIG_DATAEXCHANGE_BLOCKING, 1);

  std::printf("%s --- ID: %d, Master: %d, DVS X: %d, DVS Y: %d, Logic: %d.\n", dvxInfo.deviceString,
              dvxInfo.deviceID, dvxInfo.deviceIsMaster, dvxInfo.dvsSizeX, dvxInfo.dvsSizeY,
              dvxInfo.logicVersion);
  std::fflush(stdout);
}

// Must come first: members are destroyed in reverse order, so sourceNode and device go before
// reader.
DvXplorer::~DvXplorer() { reader.shutdown(); }

void DvXplorer::start() { reader.start(); }

void DvXplorer::stop() { reader.stop(); }

}  // namespace camera::inivation
