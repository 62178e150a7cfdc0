#include "kordel/KordelPlexaEndpoint.h"

#include <stdexcept>

namespace boards::common {

namespace {
constexpr std::size_t BlockBytes = 1024;
}

std::vector<std::uint8_t> KordelPlexaEndpoint::readPlexaEndpoint(int blocks) {
  if (stopped || blocks <= 0) {
    return {};
  }
  std::vector<std::uint8_t> received;
  try {
    received = device->readGpif(
        static_cast<int>(static_cast<std::size_t>(blocks) * BlockBytes - partialBlock.size()));
  } catch (const std::runtime_error&) {
    if (stopped) {
      return {};
    }
    throw;
  }
  std::vector<std::uint8_t> bytes = std::move(partialBlock);
  bytes.insert(bytes.end(), received.begin(), received.end());
  const std::size_t whole = bytes.size() / BlockBytes * BlockBytes;
  partialBlock.assign(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end());
  bytes.resize(whole);
  return bytes;
}

void KordelPlexaEndpoint::writePlexaEndpoint(const std::vector<std::uint8_t>& bytes) {
  if (stopped) {
    return;
  }
  if (!device->writeGpif(bytes) && !stopped) {
    throw std::runtime_error("GPIF write failed: the board did not take the blocks");
  }
}

void KordelPlexaEndpoint::stopTransfers() {
  stopped = true;
  device->cancelGpifTransfers();
}

}  // namespace boards::common
