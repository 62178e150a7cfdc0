#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "plexa/PacketBuffer.h"

namespace plexa {

// Thread-safe FIFO of owned packets between the modules and a reader/writer.
class PacketQueue {
 public:
  PacketQueue() = default;
  PacketQueue(const PacketQueue&) = delete;
  PacketQueue& operator=(const PacketQueue&) = delete;
  ~PacketQueue();

  void enqueue(std::unique_ptr<PacketBuffer> buffer);
  std::optional<std::unique_ptr<PacketBuffer>> dequeue();
  // Every queued packet, oldest first, taken under one lock: a consumer that
  // drains a busy queue does not contend with its producer once per packet.
  std::deque<std::unique_ptr<PacketBuffer>> dequeueAll();

  // The front packet, or null. Only the queue's single consumer may call it, and
  // only to look at the packet it then dequeues: producers never remove packets,
  // so the pointee stays put until that consumer takes it.
  const PacketBuffer* peekUnsafe() const;

  // Returns every queued packet to the pool.
  void clear();

 private:
  mutable std::mutex mutex;
  std::deque<std::unique_ptr<PacketBuffer>> buffers;
};

}  // namespace plexa
