#include "plexa/PlexaReaderWriter.h"

#include <log4cpp/Category.hh>

#include <exception>
#include <stdexcept>

#include "plexa/Plexa.h"

namespace plexa {

namespace {
log4cpp::Category& logger() {
  static log4cpp::Category& category = log4cpp::Category::getInstance("plexa::PlexaReaderWriter");
  return category;
}
}  // namespace

PlexaReaderWriter::PlexaReaderWriter(PlexaEndpoint& endpoint, PacketQueue& outgoingQueue,
                                     PacketQueue& incomingQueue)
    : endpoint(endpoint),
      outgoingQueue(outgoingQueue),
      incomingQueue(incomingQueue),
      dispatcher(std::make_shared<PacketDispatcher>()),
      thread("plexa::PlexaReaderWriter") {}

PlexaReaderWriter::~PlexaReaderWriter() { stop(); }

void PlexaReaderWriter::start() {
  thread.start([this] { readWriteCycle(); });
}

void PlexaReaderWriter::stop() { thread.stop(); }

void PlexaReaderWriter::singleShotReadWrite() {
  if (thread.isRunning()) {
    throw std::logic_error("singleShotReadWrite needs the reader/writer thread to be stopped.");
  }
  readWriteCycle();
}

bool PlexaReaderWriter::setPacketDispatcher(std::shared_ptr<PacketDispatcher> newDispatcher) {
  if (!newDispatcher) {
    throw std::invalid_argument("The packet dispatcher must not be empty.");
  }
  if (thread.isRunning()) {
    return false;
  }
  std::lock_guard lock(dispatcherMutex);
  dispatcher = std::move(newDispatcher);
  return true;
}

std::shared_ptr<PacketDispatcher> PlexaReaderWriter::getPacketDispatcher() const {
  std::lock_guard lock(dispatcherMutex);
  return dispatcher;
}

void PlexaReaderWriter::readWriteCycle() {
  const std::vector<std::uint8_t> data = endpoint.readPlexaEndpoint(ReadBlocks);
  if (data.size() % blockstream::BlockBytes != 0) {
    logger().debug("Endpoint read of %zu bytes; the trailing partial block is ignored", data.size());
  }
  processBlocks(data.data(), data.size() / blockstream::BlockBytes);
  if (credit > 0 && outgoingQueue.peekUnsafe() != nullptr) {
    write();
  }
}

void PlexaReaderWriter::processBlocks(const std::uint8_t* blocks, std::size_t blockCount) {
  if (blockCount == 0) {
    return;
  }
  // The dispatch locks and the pool's are taken once per read, not once per
  // packet: at streaming rates, locking per packet costs more than the parsing.
  const Plexa::ThreadBufferCache bufferCache;
  std::lock_guard lock(dispatcherMutex);
  const PacketDispatcher::Batch batch(*dispatcher);
  parser.processBlocks(blocks, blockCount, credit, [&batch](std::unique_ptr<PacketBuffer> packet) {
    dispatchPacket(batch, std::move(packet));
  });
}

void PlexaReaderWriter::dispatchPacket(const PacketDispatcher::Batch& batch,
                                       std::unique_ptr<PacketBuffer> packet) {
  // A failing handler loses its packet, not the stream: the parser's state is
  // already past it, so the next packet is read from the right word.
  try {
    batch.dispatch(std::move(packet));
  } catch (const std::exception& error) {
    logger().debug("Packet handler failed, packet dropped: %s", error.what());
  } catch (...) {
    logger().debug("Packet handler failed with an unknown exception, packet dropped");
  }
}

void PlexaReaderWriter::write() {
  const std::uint32_t used = blockstream::packPackets(outgoingQueue, credit, MaxWriteWords, transfer);
  if (used == 0) {
    return;
  }
  credit -= used;
  endpoint.writePlexaEndpoint(transfer);
}

}  // namespace plexa
