#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "plexa/PacketBuffer.h"
#include "plexa/PacketQueue.h"

namespace plexa {

// The process-wide pool of packet buffers (static part) and one board's pair of
// packet queues with its routing table by module id (object part).
class Plexa {
 public:
  static constexpr std::size_t MaxIdleBuffers = 61680;
  static constexpr int DispatchEntries = 49;

  // The most recently returned idle buffer (size 0, old bytes kept), or a new
  // zero-filled one when the pool is empty.
  static std::unique_ptr<PacketBuffer> getEmptyPacketBuffer();
  static std::unique_ptr<PacketBuffer> getRawPacketBuffer(std::uint8_t targetId, HdrExtFmt ext, PktFmt fmt);
  // A ready-to-queue 32-bit-event packet carrying one 16-bit action code.
  static std::unique_ptr<PacketBuffer> getActionPacketBuffer(std::uint8_t targetId, std::uint16_t action);
  static void putPacketBuffer(std::unique_ptr<PacketBuffer> buffer);
  static void getBufferPoolStats(std::uint32_t& inCirculation, std::uint32_t& inPool);

  // While one is alive on a thread, that thread takes and returns buffers
  // through a local stock instead of locking the pool for each: the stock is
  // refilled from the pool in batches and goes back to it, in one lock, when
  // the cache ends. A reader/writer holds one per read, so a packet that its
  // handler returns at once costs no lock. Meanwhile the stock's buffers are
  // counted neither idle nor available to other threads; the order in which
  // the thread gets buffers back is the pool's own, last in first out.
  class ThreadBufferCache {
   public:
    ThreadBufferCache();
    ThreadBufferCache(const ThreadBufferCache&) = delete;
    ThreadBufferCache& operator=(const ThreadBufferCache&) = delete;
    ~ThreadBufferCache();

   private:
    friend class Plexa;
    // The thread's previous cache, hidden while this one lives.
    ThreadBufferCache* enclosing;
    std::vector<std::unique_ptr<PacketBuffer>> stock;
  };

  Plexa() = default;
  Plexa(const Plexa&) = delete;
  Plexa& operator=(const Plexa&) = delete;

  void sendPacket(std::unique_ptr<PacketBuffer> buffer);
  void setDispatchEntry(int index, PacketQueue& queue);
  void removeDispatchEntry(int index);
  // Moves every incoming packet into the queue of its module's enabled entry and
  // returns how many were delivered; the others go back to the pool.
  std::uint32_t dispatchPackets();

  // Declared in this order so that the incoming queue is destroyed first.
  PacketQueue outgoingQueue;
  PacketQueue incomingQueue;

 private:
  struct DispatchEntry {
    PacketQueue* queue = nullptr;
    std::atomic<bool> enabled{false};
  };
  static void checkDispatchIndex(int index);

  std::array<DispatchEntry, DispatchEntries> dispatchEntries;
};

}  // namespace plexa
