/*
 * Runs a reader/writer over an FX3 board opened by its bus number and address, and lists such
 * boards by vendor and product id. Destruction ends the endpoint's transfers first and then stops
 * the reader/writer. Errors raised here carry the board's description.
 */
#include "sim/device/SimTestBoard.h"

#include <memory>
#include <stdexcept>

#include "usb/Enumerator.h"
#include "usb/LibUSBDevice.h"

namespace simdevice {

// Members are built in declaration order, so plexa, though not listed, exists before readerWriter
// takes its queues.
SimTestBoard::SimTestBoard(const device::DeviceInfo& info)
    : info(info),
      kordel(std::make_unique<usb::LibUSBDevice>(static_cast<std::uint16_t>(info.usb_bus_number),
                                                 static_cast<std::uint16_t>(info.usb_device_address))),
      endpoint(kordel),
      readerWriter(endpoint, plexa.outgoingQueue, plexa.incomingQueue) {
  readerWriter.start();
}

SimTestBoard::~SimTestBoard() {
  endpoint.stopTransfers();
  readerWriter.stop();
}

void SimTestBoard::assertStreamAlive() const {
  const std::string failure = readerWriter.getFailure();
  if (!failure.empty()) {
    throw std::runtime_error("Board " + info.getDescription() + " stopped: " + failure);
  }
}

int SimTestBoard::getChipSetId() {
  // A stream that has already failed is reported with its own cause, before a request is tried.
  assertStreamAlive();
  try {
    return kordel.getDaughterBoardChipSetId();
  } catch (const std::runtime_error& error) {
    throw std::runtime_error("Board " + info.getDescription() + ": " + error.what());
  }
}

bool SimTestBoard::isStreaming() const { return readerWriter.isRunning(); }

std::string SimTestBoard::getDescription() const { return info.getDescription(); }

std::vector<device::DeviceInfo> SimTestBoardDiscoverer::getDevices() const {
  auto found =
      usb::getDevicesWithVidPid(usb::VendorId{SimTestBoard::Vendor}, usb::ProductId{SimTestBoard::Product});
  for (auto& info : found) {
    // The builder and store helper are registered under this same name.
    info.device_type_name = SimTestBoardName;
    info.daughter_board_num = 1;
  }
  return found;
}

}  // namespace simdevice
