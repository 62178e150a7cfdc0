#include "sim/SimPlexaEndpoint.h"

#include <chrono>
#include <stdexcept>

namespace sim {

std::vector<std::uint8_t> SimPlexaEndpoint::readPlexaEndpoint(int blocks) {
  ++reads;
  if (failReads) {
    throw std::runtime_error("simulated endpoint read failure");
  }
  // This endpoint answers every read, an idle block when the FPGA has nothing
  // to say; pausing here keeps a host thread that polls in a loop from
  // spinning.
  fpga.waitForOutput(std::chrono::microseconds(200));
  return fpga.produceBlocks(blocks < 0 ? 0 : static_cast<std::size_t>(blocks));
}

void SimPlexaEndpoint::writePlexaEndpoint(const std::vector<std::uint8_t>& bytes) {
  fpga.receiveTransfer(bytes);
}

}  // namespace sim
