#include "tarsk/devkit/TarskDevKitWrapper.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "usb/LibUSBDevice.h"

namespace tarskDevKit {

namespace {

// The raw stream's calls name the board that went away, as the kit's others do.
template <class Operation>
auto namingAGoneBoard(Operation&& operation) {
  try {
    return operation();
  } catch (const usb::DeviceGone& error) {
    throw usb::DeviceGone(std::string("Board ") + TARSK_DEV_KIT_NAME + " stopped: " + error.what());
  }
}

}  // namespace

TarskDevKitWrapper::TarskDevKitWrapper(std::unique_ptr<kordel::KordelDevice> device)
    : device(std::move(device)), endpoint(*this->device) {}

void TarskDevKitWrapper::programFpga(const std::vector<std::uint8_t>& bitstream) {
  device->programFpgaPc(bitstream);
}

void TarskDevKitWrapper::resetFpga() { device->resetFpgaFromPc(); }

void TarskDevKitWrapper::refuseWhileStreaming(const char* operation) const {
  if (streamRunning && streamRunning()) {
    throw std::logic_error(std::string(operation) + " needs the reader/writer thread to be stopped.");
  }
}

std::vector<std::uint8_t> TarskDevKitWrapper::readPlexaEndpoint(int blocks) {
  refuseWhileStreaming("readPlexaEndpoint");
  return namingAGoneBoard([&] { return endpoint.readPlexaEndpoint(blocks); });
}

void TarskDevKitWrapper::writePlexaEndpoint(const std::vector<std::uint8_t>& bytes) {
  refuseWhileStreaming("writePlexaEndpoint");
  namingAGoneBoard([&] { endpoint.writePlexaEndpoint(bytes); });
}

void TarskDevKitWrapper::writeFlash(const std::vector<std::uint8_t>& data, int address) {
  device->writeSpiFlash(data, address);
}

std::vector<std::uint8_t> TarskDevKitWrapper::readFlash(int length, int address) {
  return device->readSpiFlash(length, address);
}

void TarskDevKitWrapper::eraseFlash(int sector) { device->eraseSpiFlash(sector); }

void TarskDevKitWrapper::programFpgaFromFlash(int first, int second) { device->configFpgaFromFlash(first, second); }

void TarskDevKitWrapper::setFx3Led(bool) {}

}  // namespace tarskDevKit
