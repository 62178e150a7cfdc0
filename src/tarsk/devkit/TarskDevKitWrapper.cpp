#include "tarsk/devkit/TarskDevKitWrapper.h"

#include <utility>

namespace tarskDevKit {

TarskDevKitWrapper::TarskDevKitWrapper(std::unique_ptr<kordel::KordelDevice> device)
    : device(std::move(device)), endpoint(*this->device) {}

void TarskDevKitWrapper::programFpga(const std::vector<std::uint8_t>& bitstream) {
  device->programFpgaPc(bitstream);
}

void TarskDevKitWrapper::resetFpga() { device->resetFpgaFromPc(); }

std::vector<std::uint8_t> TarskDevKitWrapper::readPlexaEndpoint(int blocks) {
  return endpoint.readPlexaEndpoint(blocks);
}

void TarskDevKitWrapper::writePlexaEndpoint(const std::vector<std::uint8_t>& bytes) {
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
