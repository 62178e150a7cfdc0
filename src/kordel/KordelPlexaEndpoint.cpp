#include "kordel/KordelPlexaEndpoint.h"

#include <stdexcept>

#include "vessa/Logger.h"

namespace boards::common {

namespace {

constexpr std::size_t BlockBytes = 1024;

const vessa::Logger& logger() {
  static constinit const vessa::Logger category{"boards::common::KordelPlexaEndpoint"};
  return category;
}

}  // namespace

std::vector<std::uint8_t> KordelPlexaEndpoint::readPlexaEndpoint(int blocks) {
  std::vector<std::uint8_t> bytes;
  readPlexaEndpointInto(blocks, bytes);
  return bytes;
}

void KordelPlexaEndpoint::readPlexaEndpointInto(int blocks, std::vector<std::uint8_t>& into) {
  into.clear();
  if (stopped || blocks <= 0) {
    return;
  }
  // The start of a block that came before goes first; the transfer fills
  // the rest of the blocks asked for.
  into.assign(partialBlock.begin(), partialBlock.end());
  const std::size_t kept = into.size();
  into.resize(static_cast<std::size_t>(blocks) * BlockBytes);
  std::size_t received = 0;
  for (int attempt = 1;; ++attempt) {
    try {
      received =
          device->readGpifInto(into.begin() + static_cast<std::ptrdiff_t>(kept), into.end(), readInterrupted);
      // Taken: the reader looks at its outgoing queue after this.
      readInterrupted = false;
      break;
    } catch (const usb::DeviceGone&) {
      into.clear();
      if (stopped) return;
      throw;
    } catch (const std::runtime_error& error) {
      // A cancelled read (stopTransfers) ends here too.
      if (stopped || attempt == MaxTransferAttempts) {
        into.clear();
        if (stopped) return;
        throw;
      }
      logger().warn("Stream read attempt %d of %d failed: %s", attempt, MaxTransferAttempts, error.what());
    }
  }
  into.resize(kept + received);
  const std::size_t whole = into.size() / BlockBytes * BlockBytes;
  partialBlock.assign(into.begin() + static_cast<std::ptrdiff_t>(whole), into.end());
  into.resize(whole);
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

void KordelPlexaEndpoint::interruptRead() {
  // Once set, a read in flight has been ended and one about to start sees it.
  if (!readInterrupted.exchange(true)) device->interruptGpifRead();
}

void KordelPlexaEndpoint::stopTransfers() {
  stopped = true;
  device->cancelGpifTransfers();
}

}  // namespace boards::common
