#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plexa/BlockStream.h"
#include "plexa/PacketDispatcher.h"
#include "plexa/PacketQueue.h"
#include "plexa/PacketView.h"
#include "plexa/PlexaEndpoint.h"
#include "plexa/ReaderWriterThread.h"
#include "ruvex/Meta.h"

namespace plexa {

// Exchanges blocks with a board's FPGA over an endpoint: received blocks are
// cut into packets for the dispatcher, queued outgoing packets are packed into
// blocks as far as the FPGA's credit allows. The endpoint and both queues belong
// to the board and must outlive this object.
class PlexaReaderWriter {
 public:
  static constexpr int ReadBlocks = 8;
  static constexpr std::uint32_t MaxWriteBlocks = 16;
  static constexpr std::uint32_t MaxWriteWords = MaxWriteBlocks * blockstream::BlockWords;

  PlexaReaderWriter(PlexaEndpoint& endpoint, PacketQueue& outgoingQueue, PacketQueue& incomingQueue);
  PlexaReaderWriter(const PlexaReaderWriter&) = delete;
  PlexaReaderWriter& operator=(const PlexaReaderWriter&) = delete;
  ~PlexaReaderWriter();

  void start();
  // Stops at once; what is still queued stays queued. A close sends it first.
  void stop();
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
  // Why the thread ended on its own, for instance a board that has gone;
  // empty while it runs or after stop().
  std::string getFailure() const { return thread.failure(); }

  // One read and, when the credit and the queue allow, one write on the
  // caller's thread; only while the thread is not running.
  void singleShotReadWrite();

  // Replaces the dispatcher when not running; returns whether it did.
  bool setPacketDispatcher(std::shared_ptr<PacketDispatcher> dispatcher);
  // The dispatcher in which a board installs its handlers before start().
  std::shared_ptr<PacketDispatcher> getPacketDispatcher() const;

  // The last credit received, less what has been written since.
  std::uint32_t getCredit() const { return credit; }

 private:
  void threadCycle();
  void readWriteCycle();
  void processBlocks(const std::uint8_t* blocks, std::size_t blockCount);
  static void dispatchPacket(const PacketDispatcher::Batch& batch, std::unique_ptr<PacketBuffer> packet);
  void deliverViews(const PacketDispatcher::Batch& batch);
  void write();

  PlexaEndpoint& endpoint;
  PacketQueue& outgoingQueue;
  // Kept for boards that drain it themselves; complete packets always go to the dispatcher.
  [[maybe_unused]] PacketQueue& incomingQueue;
  std::shared_ptr<PacketDispatcher> dispatcher;
  mutable std::mutex dispatcherMutex;
  blockstream::BlockParser parser;
  // Unsigned; a write bounds it by MaxWriteWords before any block arithmetic,
  // so no credit word from the FPGA can make that arithmetic overflow.
  std::uint32_t credit = 0;
  std::vector<std::uint8_t> transfer;
  // The last read, and its packets for batch handlers; both keep their memory.
  std::vector<std::uint8_t> received;
  PacketViewCollector views;
  ReaderWriterThread thread;
};

}  // namespace plexa

// Boards hand their reader/writer out by reference; nothing of it is visible
// remotely, so its proxy offers only the store reference.
template <>
struct ruvex::MetaFunctionHolder<plexa::PlexaReaderWriter> {
  static constexpr auto memberFuncs = std::tuple<>{};
};
