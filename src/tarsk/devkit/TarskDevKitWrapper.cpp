/*
 * Runs FPGA programming, flash access and block transfers on one kordel device, with errors that
 * carry the board's description. Device operations go through operate, which hands them to the
 * shared FX3 helper. Block transfers use the endpoint instead, and are refused first while the
 * reader/writer streams, since both would take blocks from the same endpoint.
 */
#include "tarsk/devkit/TarskDevKitWrapper.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "chipkit/Fx3Board.h"

namespace tarskDevKit {

// The parameter is empty once moved from, so the endpoint is built over this->device. This relies
// on the header declaring device before endpoint, as members are initialized in declaration order.
TarskDevKitWrapper::TarskDevKitWrapper(std::string description, std::unique_ptr<kordel::KordelDevice> device)
    : description(std::move(description)), device(std::move(device)), endpoint(*this->device) {}

void TarskDevKitWrapper::assertPresent() const { chipkit::assertPresent(*device, description); }

template <class Operation>
auto TarskDevKitWrapper::operate(Operation&& operation) {
  return chipkit::operateFx3(*device, description, std::forward<Operation>(operation));
}

void TarskDevKitWrapper::programFpga(const std::vector<std::uint8_t>& bitstream) {
  operate([&] { device->programFpgaPc(bitstream); });
}

void TarskDevKitWrapper::resetFpga() {
  operate([&] { device->resetFpgaFromPc(); });
}

void TarskDevKitWrapper::refuseWhileStreaming(const char* operation) const {
  // Until setStreamRunning is called the function is empty; testing it first avoids the
  // std::bad_function_call that calling it would throw, and counts the board as not streaming.
  if (streamRunning && streamRunning()) {
    throw std::logic_error(std::string(operation) + " needs the reader/writer thread to be stopped.");
  }
}

std::vector<std::uint8_t> TarskDevKitWrapper::readPlexaEndpoint(int blocks) {
  refuseWhileStreaming("readPlexaEndpoint");
  return chipkit::namingAGoneBoard(description, [&] { return endpoint.readPlexaEndpoint(blocks); });
}

void TarskDevKitWrapper::writePlexaEndpoint(const std::vector<std::uint8_t>& bytes) {
  refuseWhileStreaming("writePlexaEndpoint");
  chipkit::namingAGoneBoard(description, [&] { endpoint.writePlexaEndpoint(bytes); });
}

void TarskDevKitWrapper::writeFlash(const std::vector<std::uint8_t>& data, int address) {
  operate([&] { device->writeSpiFlash(data, address); });
}

std::vector<std::uint8_t> TarskDevKitWrapper::readFlash(int length, int address) {
  return operate([&] { return device->readSpiFlash(length, address); });
}

void TarskDevKitWrapper::eraseFlash(int sector) {
  operate([&] { device->eraseSpiFlash(sector); });
}

void TarskDevKitWrapper::programFpgaFromFlash(int first, int second) {
  operate([&] { device->configFpgaFromFlash(first, second); });
}

// Nothing to switch; a board that has gone still says so.
void TarskDevKitWrapper::setFx3Led(bool) { assertPresent(); }

}  // namespace tarskDevKit
