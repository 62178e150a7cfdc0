#include "tarsk/devkit/TarskDevKitWrapper.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace tarskDevKit {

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
  return endpoint.readPlexaEndpoint(blocks);
}

void TarskDevKitWrapper::writePlexaEndpoint(const std::vector<std::uint8_t>& bytes) {
  refuseWhileStreaming("writePlexaEndpoint");
  endpoint.writePlexaEndpoint(bytes);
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
