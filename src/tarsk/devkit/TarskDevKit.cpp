#include "tarsk/devkit/TarskDevKit.h"

#include <stdexcept>
#include <string>
#include <utility>

#include "chipkit/Fx3Board.h"

namespace tarskDevKit {

TarskDevKit::TarskDevKit(const device::DeviceInfo& info, std::unique_ptr<kordel::KordelDevice> device)
    : wrapper(info.getDescription(), std::move(device)),
      readerWriter(wrapper.streamEndpoint(), packets.outgoingQueue, packets.incomingQueue),
      chip(packets.outgoingQueue, packets.incomingQueue, [this] { assertAlive(); }) {
  readerWriter.nameBoard(wrapper.getDescription());
  wrapper.setStreamRunning([this] { return readerWriter.isRunning(); });
  chip.installRoutes(*readerWriter.getPacketDispatcher(), packets.incomingQueue);
  // A failed bring-up stops the stream before the error leaves: the
  // reader/writer would otherwise hand packets to members that are about to go.
  try {
    readerWriter.start();
    chip.powerChip();
    chip.releaseChip();
  } catch (...) {
    stop();
    throw;
  }
}

TarskDevKit::~TarskDevKit() {
  // What returned calls queued reaches the chip before the stream stops.
  readerWriter.sendQueued();
  stop();
}

void TarskDevKit::stop() noexcept {
  // Pending transfers end first, so that the reader/writer stops promptly
  // even on a board that has gone silent.
  wrapper.stopTransfers();
  readerWriter.stop();
}

void TarskDevKit::assertAlive() const {
  const std::string failure = readerWriter.getFailure();
  if (!failure.empty()) {
    throw std::runtime_error("Board " + wrapper.getDescription() + " stopped: " + failure);
  }
  wrapper.assertPresent();
  chip.model.assertRunning();
}

void TarskDevKit::startReaderWriter() {
  assertAlive();
  readerWriter.start();
}

void TarskDevKit::readWrite() {
  assertAlive();
  chipkit::namingAGoneBoard(wrapper.getDescription(), [this] { readerWriter.singleShotReadWrite(); });
}

}  // namespace tarskDevKit
