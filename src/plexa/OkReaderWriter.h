#pragma once

#include <log4cpp/Category.hh>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

#include "plexa/BlockStream.h"
#include "plexa/PacketDispatcher.h"
#include "plexa/PacketQueue.h"
#include "plexa/ReaderWriterThread.h"

namespace plexa {

// The reader/writer of boards built on an Opal Kelly FPGA module: the same block
// stream as PlexaReaderWriter, carried over the device's block pipes. The credit
// lives for one cycle only, a cycle that reads nothing writes nothing, and each
// read and write is followed by a 1 ms pause that bounds the pipe polling rate.
// Without a dispatcher, received packets go to the incoming queue for the board
// to distribute.
//
// Device needs readFromBlockPipeOut(pipe, blockSize, length) returning a byte
// vector (empty on failure) and writeToBlockPipeIn(pipe, blockSize, data).
template <class Device>
class OkReaderWriter {
 public:
  static constexpr int ReadPipe = 0xA0;
  static constexpr std::uint8_t WritePipe = 0x80;
  static constexpr int PipeBlockSize = 1024;
  static constexpr int ReadBytes = 16384;
  static constexpr std::uint32_t MaxWriteWords = 16384;

  OkReaderWriter(Device* device, PacketQueue* outgoingQueue, PacketQueue* incomingQueue)
      : device(device), outgoingQueue(outgoingQueue), incomingQueue(incomingQueue), thread(LogCategory) {}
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
  void stop() { thread.stop(); }
  bool isRunning() const { return thread.isRunning(); }

  void singleShotReadWrite() {
    const std::vector<std::uint8_t> data = device->readFromBlockPipeOut(ReadPipe, PipeBlockSize, ReadBytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (data.empty()) {
      return;
    }
    std::uint32_t credit = 0;
    processReadBlocks(data.data(), data.size() / blockstream::BlockBytes, credit);
    if (credit != 0 && outgoingQueue->peekUnsafe() != nullptr) {
      write(credit);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void processReadBlocks(const std::uint8_t* blocks, std::size_t count, std::uint32_t& credit) {
    parser.processBlocks(blocks, count, credit,
                         [this](std::unique_ptr<PacketBuffer> packet) { dispatchRxPkt(std::move(packet)); });
  }

  void write(std::uint32_t credit) {
    if (blockstream::packPackets(*outgoingQueue, credit, MaxWriteWords, transfer) > 0) {
      device->writeToBlockPipeIn(WritePipe, PipeBlockSize, transfer);
    }
  }

 private:
  static constexpr const char* LogCategory = "plexa::OkReaderWriter";

  void dispatchRxPkt(std::unique_ptr<PacketBuffer> packet) {
    if (!dispatcher) {
      incomingQueue->enqueue(std::move(packet));
      return;
    }
    try {
      dispatcher->dispatch(std::move(packet));
    } catch (const std::exception& error) {
      log4cpp::Category::getInstance(LogCategory).debug("Packet handler failed, packet dropped: %s",
                                                        error.what());
    }
  }

  Device* device;
  PacketQueue* outgoingQueue;
  PacketQueue* incomingQueue;
  std::shared_ptr<PacketDispatcher> dispatcher;
  blockstream::BlockParser parser;
  std::vector<std::uint8_t> transfer;
  ReaderWriterThread thread;
};

}  // namespace plexa
