#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "kordel/KordelDevice.h"
#include "plexa/PlexaEndpoint.h"

namespace boards::common {

// The GPIF bulk stream of an FX3 board as a plexa block endpoint. The board
// that holds both keeps the device alive as long as this endpoint.
class KordelPlexaEndpoint : public plexa::PlexaEndpoint {
 public:
  // A failed stream transfer is tried again up to this many times in all
  // before the stream gives up: a single USB error must not end a board's
  // reader/writer.
  static constexpr int MaxTransferAttempts = 4;

  explicit KordelPlexaEndpoint(kordel::KordelDevice& device) : device(&device) {}

  // Whole blocks only; a block that arrives split over two transfers is
  // returned once it is complete. Empty when the board sent nothing within the
  // stream's time-out. A failed transfer is logged and tried again; throws
  // usb::DeviceGone at once when the board has gone, std::runtime_error when
  // every attempt failed.
  std::vector<std::uint8_t> readPlexaEndpoint(int blocks) override;
  // The same into the caller's vector: the transfer lands in its memory,
  // which is kept from read to read.
  void readPlexaEndpointInto(int blocks, std::vector<std::uint8_t>& into) override;
  // Tried again like a read; throws unless every byte went out in the end.
  void writePlexaEndpoint(const std::vector<std::uint8_t>& bytes) override;

  // Ends a pending read or write at once and makes later ones do nothing, so
  // that the reader/writer stops promptly even on a board that has gone
  // silent. Call it before stopping the reader/writer.
  void stopTransfers();

  // A read that waits for the board returns at once with what has arrived,
  // and so does the next one when none waits; taken by the read it ended.
  void interruptRead() override;
  void clearReadInterrupt() override { readInterrupted = false; }

 private:
  kordel::KordelDevice* device;
  std::atomic<bool> stopped{false};
  std::atomic<bool> readInterrupted{false};
  // The start of a block whose rest has not arrived yet.
  std::vector<std::uint8_t> partialBlock;
};

}  // namespace boards::common
