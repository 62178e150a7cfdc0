#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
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

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // How many packets have been taken out so far (dequeued, not cleared): a
  // close that waits for the queue to be sent sees its consumer's progress.
  std::uint64_t taken() const;

  // The check of what fills the queue, a board's stream: it raises once the
  // board has gone. A reader that drains the queue and finds nothing runs it
  // (drainQueue), so that no empty answer passes for a board that is there.
  // Set before the queue is shared.
  void setSourceCheck(std::function<void()> check) { sourceCheck = std::move(check); }
  void checkSource() const {
    if (sourceCheck) sourceCheck();
  }

  // Called after every enqueue, with the queue's lock held, so that a
  // consumer that sleeps until packets come is woken; it must not use the
  // queue. An empty function removes it; once that returns, no call of the
  // old one runs any more.
  void setEnqueueNotice(std::function<void()> notice);

 private:
  mutable std::mutex mutex;
  std::deque<std::unique_ptr<PacketBuffer>> buffers;
  std::function<void()> sourceCheck;
  std::function<void()> enqueueNotice;
  // Counted under the lock that the consumer holds anyway.
  std::uint64_t takenCount = 0;
};

}  // namespace plexa
