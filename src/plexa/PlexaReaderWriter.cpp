#include "plexa/PlexaReaderWriter.h"

#include <exception>
#include <optional>
#include <stdexcept>

#include "plexa/Plexa.h"
#include "vessa/Logger.h"

namespace plexa {

namespace {
const vessa::Logger& logger() {
  static constinit const vessa::Logger category{"plexa::PlexaReaderWriter"};
  return category;
}
}  // namespace

PlexaReaderWriter::PlexaReaderWriter(PlexaEndpoint& endpoint, PacketQueue& outgoingQueue,
                                     PacketQueue& incomingQueue)
    : endpoint(endpoint),
      outgoingQueue(outgoingQueue),
      incomingQueue(incomingQueue),
      dispatcher(std::make_shared<PacketDispatcher>()),
      thread("plexa::PlexaReaderWriter", outgoingQueue) {
  // The thread sleeps in its read while the FPGA has nothing to say; a packet
  // to write must not wait for the FPGA's next word.
  outgoingQueue.setEnqueueNotice([this] { this->endpoint.interruptRead(); });
}

PlexaReaderWriter::~PlexaReaderWriter() {
  stop();
  outgoingQueue.setEnqueueNotice({});
}

void PlexaReaderWriter::start() {
  thread.start([this] { threadCycle(); }, [this] { endpoint.interruptRead(); });
}

void PlexaReaderWriter::threadCycle() {
  if (credit == 0) {
    // Nothing can go out before the FPGA reports room, so a packet queued
    // meanwhile must not cut this read short. A stop's wake comes after its
    // cleared run flag, which is looked at after the interrupt is forgotten.
    endpoint.clearReadInterrupt();
    if (!thread.isRunning()) return;
  }
  readWriteCycle();
}

void PlexaReaderWriter::stop() {
  thread.stop();
  // The stop's own wake, if no read took it, must not cut short the next
  // exchange made by hand.
  endpoint.clearReadInterrupt();
}

void PlexaReaderWriter::singleShotReadWrite() {
  if (thread.isRunning()) {
    throw std::logic_error("singleShotReadWrite needs the reader/writer thread to be stopped.");
  }
  // Packets queued since the last exchange cut its read short, unless
  // nothing can be written before the FPGA reports room.
  if (credit == 0) endpoint.clearReadInterrupt();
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
  endpoint.readPlexaEndpointInto(ReadBlocks, received);
  if (received.size() % blockstream::BlockBytes != 0) {
    logger().debug("Endpoint read of %zu bytes; the trailing partial block is ignored", received.size());
  }
  processBlocks(received.data(), received.size() / blockstream::BlockBytes);
  if (credit > 0 && outgoingQueue.peekUnsafe() != nullptr) {
    const ReaderWriterThread::Writing writing(thread);
    write();
  }
}

void PlexaReaderWriter::processBlocks(const std::uint8_t* blocks, std::size_t blockCount) {
  if (blockCount == 0) {
    return;
  }
  // The dispatch locks and the pool's are taken once per read, not once per
  // packet: at streaming rates, locking per packet costs more than the parsing.
  // Made when the read holds a packet for a pool buffer: a read whose packets
  // all go to batch handlers takes no pool buffer at all.
  std::optional<Plexa::ThreadBufferCache> bufferCache;
  std::lock_guard lock(dispatcherMutex);
  const PacketDispatcher::Batch batch(*dispatcher);
  // Packets for batch handlers stay where they lie and go out per module once
  // the read is parsed; the others are copied into pool buffers and handed
  // over one by one as they complete.
  parser.beginRead(blockCount);
  PacketView* next = views.start(blockCount, blockstream::BlockParser::MaxPacketsPerBlock);
  std::uint64_t seenModules = 0;
  const std::uint64_t viewModules = batch.viewModules();
  for (std::size_t b = 0; b < blockCount; ++b) {
    // The block's packets are cut first; those of batch handlers then stay
    // gathered, the others are handed over at once, while the credit is the
    // one of the block that completed them.
    std::uint64_t modules = 0;
    std::uint32_t headers = 0;
    PacketView* const cut =
        parser.cutBlock(blocks + b * blockstream::BlockBytes, credit, next, modules, headers);
    if ((modules & ~viewModules) == 0 && (headers & 0x8000) == 0) {
      // The usual block: every packet is for a batch handler.
      seenModules |= modules;
      next = cut;
      continue;
    }
    for (const PacketView* view = next; view != cut; ++view) {
      if (PacketDispatcher::Batch::takesView(view->header, viewModules)) {
        seenModules |= std::uint64_t{1} << view->moduleId();
        *next++ = *view;
      } else {
        if (!bufferCache) bufferCache.emplace();
        dispatchPacket(batch, blockstream::BlockParser::toBuffer(view->header, view->payload));
      }
    }
  }
  views.finish(next, seenModules);
  deliverViews(batch);
}

void PlexaReaderWriter::deliverViews(const PacketDispatcher::Batch& batch) {
  views.deliver([&batch](std::uint8_t moduleId, std::span<const PacketView> packets) {
    // A failing handler loses this read's packets of its module, not the stream.
    try {
      batch.deliver(moduleId, packets);
    } catch (const std::exception& error) {
      logger().debug("Batch handler of module %u failed, %zu packets dropped: %s", unsigned{moduleId},
                     packets.size(), error.what());
    } catch (...) {
      logger().debug("Batch handler of module %u failed with an unknown exception, %zu packets dropped",
                     unsigned{moduleId}, packets.size());
    }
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
