#include "kordel/KordelPlexaEndpoint.h"

#include <log4cpp/Category.hh>
#include <stdexcept>

namespace boards::common {

namespace {

constexpr std::size_t BlockBytes = 1024;

log4cpp::Category& logger() { return log4cpp::Category::getInstance("boards::common::KordelPlexaEndpoint"); }

}  // namespace

std::vector<std::uint8_t> KordelPlexaEndpoint::readPlexaEndpoint(int blocks) {
  if (stopped || blocks <= 0) {
    return {};
  }
  std::vector<std::uint8_t> received;
  for (int attempt = 1;; ++attempt) {
    try {
      received = device->readGpif(
          static_cast<int>(static_cast<std::size_t>(blocks) * BlockBytes - partialBlock.size()));
      break;
    } catch (const usb::DeviceGone&) {
      if (stopped) return {};
      throw;
    } catch (const std::runtime_error& error) {
      // A cancelled read (stopTransfers) ends here too.
      if (stopped) return {};
      if (attempt == MaxTransferAttempts) throw;
      logger().warn("Stream read attempt %d of %d failed: %s", attempt, MaxTransferAttempts, error.what());
    }
  }
  std::vector<std::uint8_t> bytes = std::move(partialBlock);
  bytes.insert(bytes.end(), received.begin(), received.end());
  const std::size_t whole = bytes.size() / BlockBytes * BlockBytes;
  partialBlock.assign(bytes.begin() + static_cast<std::ptrdiff_t>(whole), bytes.end());
  bytes.resize(whole);
  return bytes;
}

void KordelPlexaEndpoint::writePlexaEndpoint(const std::vector<std::uint8_t>& bytes) {
  // A failed bulk transfer has moved nothing; after a partial one only the
  // rest goes again, so that no block reaches the FPGA twice.
  auto next = bytes.begin();
  for (int attempt = 1; !stopped; ++attempt) {
    const long sent = device->writeGpifPart(next, bytes.end());
    if (sent > 0) next += sent;
    if (next == bytes.end() || stopped) {
      return;
    }
    if (attempt == MaxTransferAttempts) {
      throw std::runtime_error("GPIF write failed: the board did not take the blocks");
    }
    logger().warn("Stream write attempt %d of %d failed", attempt, MaxTransferAttempts);
  }
}

void KordelPlexaEndpoint::stopTransfers() {
  stopped = true;
  device->cancelGpifTransfers();
}

}  // namespace boards::common
