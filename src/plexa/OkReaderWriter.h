#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "plexa/BlockStream.h"
#include "plexa/PacketDispatcher.h"
#include "plexa/PacketQueue.h"
#include "plexa/ReaderWriterThread.h"
#include "vessa/Logger.h"

namespace plexa {

// The reader/writer of boards built on an Opal Kelly FPGA module: the same block
// stream as PlexaReaderWriter, carried over the device's block pipes. The credit
// lives for one cycle only, a cycle that reads nothing writes nothing, and each
// read and write is followed by a 1 ms pause that bounds the pipe polling rate.
// Without a dispatcher, received packets go to the incoming queue for the board
// to distribute.
//
// A failed read is tried again by the next cycle. A write goes out block by
// block, a failed block tried again up to MaxTransferAttempts times in all:
// its packets have left the queue, so giving up ends the stream, with the
// reason kept for the owner's next call. A device that has gone ends it at
// once, and nothing polls it any more.
//
// Device needs readFromBlockPipeOut(pipe, blockSize, length) returning a byte
// vector (empty on failure), writeToBlockPipeIn(pipe, blockSize, data)
// returning whether every byte went out, and gone(), true once the device has
// gone.
template <class Device>
class OkReaderWriter {
 public:
  static constexpr int ReadPipe = 0xA0;
  static constexpr std::uint8_t WritePipe = 0x80;
  static constexpr int PipeBlockSize = 1024;
  static constexpr int ReadBytes = 16384;
  static constexpr std::uint32_t MaxWriteWords = 16384;
  static constexpr int MaxTransferAttempts = 4;

  OkReaderWriter(Device* device, PacketQueue* outgoingQueue, PacketQueue* incomingQueue)
      : device(device),
        outgoingQueue(outgoingQueue),
        incomingQueue(incomingQueue),
        thread(LogCategory, *outgoingQueue) {}
  OkReaderWriter(const OkReaderWriter&) = delete;
  OkReaderWriter& operator=(const OkReaderWriter&) = delete;
  ~OkReaderWriter() { stop(); }

  // Stores the dispatcher when not running; returns whether it did.
  bool setPacketDispatcher(std::shared_ptr<PacketDispatcher> newDispatcher) {
    if (thread.isRunning()) {
      return false;
    }
    dispatcher = std::move(newDispatcher);
    return true;
  }

  void start() {
    if (device == nullptr) {
      return;
    }
    thread.start([this] { singleShotReadWrite(); });
  }
  // Stops at once; what is still queued stays queued. A close sends it first.
  void stop() { thread.stop(); }
  // Waits until the running thread has sent what is queued, or no packet
  // has left for `patience`, or the board has gone (ReaderWriterThread::sendQueued);
  // returns the packets left unsent.
  std::size_t sendQueued(std::chrono::milliseconds patience = ClosePatience) noexcept {
    return thread.sendQueued(patience);
  }
  // The board's name in the line that a close logs when it cannot send
  // everything.
  void nameBoard(std::string name) { thread.nameBoard(std::move(name)); }
  bool isRunning() const { return thread.isRunning(); }
  // Why the thread ended on its own (a device that has gone, blocks it did
  // not take); empty while it runs or after stop().
  std::string getFailure() const { return thread.failure(); }

  // Throws std::runtime_error when the device has gone or did not take the
  // blocks of a write.
  void singleShotReadWrite() {
    const std::vector<std::uint8_t> data = device->readFromBlockPipeOut(ReadPipe, PipeBlockSize, ReadBytes);
    if (data.empty() && device->gone()) {
      throw std::runtime_error("Block pipe read failed: the board has gone");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (data.empty()) {
      return;
    }
    std::uint32_t credit = 0;
    processReadBlocks(data.data(), data.size() / blockstream::BlockBytes, credit);
    if (credit != 0 && outgoingQueue->peekUnsafe() != nullptr) {
      const ReaderWriterThread::Writing writing(thread);
      write(credit);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void processReadBlocks(const std::uint8_t* blocks, std::size_t count, std::uint32_t& credit) {
    parser.processBlocks(blocks, count, credit,
                         [this](std::unique_ptr<PacketBuffer> packet) { dispatchRxPkt(std::move(packet)); });
  }

  void write(std::uint32_t credit) {
    if (blockstream::packPackets(*outgoingQueue, credit, MaxWriteWords, transfer) == 0) {
      return;
    }
    // Block by block, so that a block the device did not take is sent again
    // without those it took before it.
    for (std::size_t at = 0; at < transfer.size(); at += PipeBlockSize) {
      block.assign(transfer.begin() + static_cast<std::ptrdiff_t>(at),
                   transfer.begin() + static_cast<std::ptrdiff_t>(at + PipeBlockSize));
      writeBlock();
    }
  }

 private:
  static constexpr const char* LogCategory = "plexa::OkReaderWriter";

  void writeBlock() {
    for (int attempt = 1;; ++attempt) {
      if (device->writeToBlockPipeIn(WritePipe, PipeBlockSize, block)) {
        return;
      }
      if (device->gone()) {
        throw std::runtime_error("Block pipe write failed: the board has gone");
      }
      if (attempt == MaxTransferAttempts) {
        throw std::runtime_error("Block pipe write failed: the board did not take the blocks");
      }
      static constinit const vessa::Logger logger{LogCategory};
      logger.warn("Block pipe write attempt %d of %d failed", attempt, MaxTransferAttempts);
    }
  }

  void dispatchRxPkt(std::unique_ptr<PacketBuffer> packet) {
    if (!dispatcher) {
      incomingQueue->enqueue(std::move(packet));
      return;
    }
    try {
      dispatcher->dispatch(std::move(packet));
    } catch (const std::exception& error) {
      static constinit const vessa::Logger logger{LogCategory};
      logger.debug("Packet handler failed, packet dropped: %s", error.what());
    }
  }

  Device* device;
  PacketQueue* outgoingQueue;
  PacketQueue* incomingQueue;
  std::shared_ptr<PacketDispatcher> dispatcher;
  blockstream::BlockParser parser;
  std::vector<std::uint8_t> transfer;
  std::vector<std::uint8_t> block;
  ReaderWriterThread thread;
};

}  // namespace plexa
