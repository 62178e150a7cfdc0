/*
 * Holds owned packets in arrival order, with one mutex guarding the deque, the taken count and the
 * enqueue notice. Packets leave through dequeue or dequeueAll, which raise the count, or through
 * clear, which returns them to the pool uncounted.
 */
#include "plexa/PacketQueue.h"

#include "plexa/Plexa.h"

namespace plexa {

PacketQueue::~PacketQueue() { clear(); }

void PacketQueue::enqueue(std::unique_ptr<PacketBuffer> buffer) {
  std::lock_guard lock(mutex);
  buffers.push_back(std::move(buffer));
  // The mutex is not recursive, so a notice that called back into this queue would lock it a
  // second time on the same thread.
  if (enqueueNotice) enqueueNotice();
}

void PacketQueue::setEnqueueNotice(std::function<void()> notice) {
  std::lock_guard lock(mutex);
  enqueueNotice = std::move(notice);
}

std::optional<std::unique_ptr<PacketBuffer>> PacketQueue::dequeue() {
  std::lock_guard lock(mutex);
  if (buffers.empty()) {
    // An empty optional means that the queue held nothing, which keeps that case apart from a
    // queued null pointer.
    return std::nullopt;
  }
  auto front = std::move(buffers.front());
  buffers.pop_front();
  ++takenCount;
  return front;
}

std::deque<std::unique_ptr<PacketBuffer>> PacketQueue::dequeueAll() {
  std::deque<std::unique_ptr<PacketBuffer>> taken;
  std::lock_guard lock(mutex);
  // Swapping with an empty deque moves no packets one by one, so producers are held up only
  // briefly however long the queue is.
  taken.swap(buffers);
  takenCount += taken.size();
  return taken;
}

std::uint64_t PacketQueue::taken() const {
  std::lock_guard lock(mutex);
  return takenCount;
}

std::size_t PacketQueue::size() const {
  std::lock_guard lock(mutex);
  return buffers.size();
}

const PacketBuffer* PacketQueue::peekUnsafe() const {
  // The deque's bookkeeping changes under a concurrent enqueue, so even a look
  // at the front takes the lock; only the packet itself is used unlocked.
  std::lock_guard lock(mutex);
  return buffers.empty() ? nullptr : buffers.front().get();
}

void PacketQueue::clear() {
  std::lock_guard lock(mutex);
  while (!buffers.empty()) {
    Plexa::putPacketBuffer(std::move(buffers.front()));
    buffers.pop_front();
  }
}

}  // namespace plexa
