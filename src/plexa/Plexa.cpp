#include "plexa/Plexa.h"

#include <log4cpp/Category.hh>

#include <mutex>
#include <stdexcept>
#include <vector>

namespace plexa {

namespace {

// The pool is taken from and returned to once per packet on the streaming
// paths, so it is guarded by a plain mutex: a reader-writer lock costs several
// times as much per operation and the statistics are read rarely.
struct BufferPool {
  std::vector<std::unique_ptr<PacketBuffer>> bufferPool;
  std::mutex bufferPoolMutex;
  std::uint32_t packetsInCirculation = 0;
};

BufferPool& pool() {
  static BufferPool instance;
  return instance;
}

void checkTargetId(std::uint8_t targetId) {
  if (targetId >= 64) {
    throw std::out_of_range("Bad target ID");
  }
}

}  // namespace

std::unique_ptr<PacketBuffer> Plexa::getEmptyPacketBuffer() {
  BufferPool& p = pool();
  {
    std::lock_guard lock(p.bufferPoolMutex);
    if (!p.bufferPool.empty()) {
      auto buffer = std::move(p.bufferPool.back());
      p.bufferPool.pop_back();
      return buffer;
    }
    ++p.packetsInCirculation;
  }
  return std::make_unique<PacketBuffer>();
}

std::unique_ptr<PacketBuffer> Plexa::getRawPacketBuffer(std::uint8_t targetId, HdrExtFmt ext, PktFmt fmt) {
  checkTargetId(targetId);
  auto buffer = getEmptyPacketBuffer();
  buffer->setHeader(targetId, ext, fmt);
  return buffer;
}

std::unique_ptr<PacketBuffer> Plexa::getActionPacketBuffer(std::uint8_t targetId, std::uint16_t action) {
  auto buffer = getRawPacketBuffer(targetId, HdrExtFmt::Plain, PktFmt::Ev32);
  buffer->push_back(action, 2);
  buffer->prepToSend();
  return buffer;
}

void Plexa::putPacketBuffer(std::unique_ptr<PacketBuffer> buffer) {
  if (!buffer) {
    return;
  }
  buffer->size = 0;
  BufferPool& p = pool();
  std::unique_lock lock(p.bufferPoolMutex);
  if (p.bufferPool.size() >= MaxIdleBuffers) {
    --p.packetsInCirculation;
    lock.unlock();
    buffer.reset();
    return;
  }
  p.bufferPool.push_back(std::move(buffer));
}

void Plexa::getBufferPoolStats(std::uint32_t& inCirculation, std::uint32_t& inPool) {
  BufferPool& p = pool();
  std::lock_guard lock(p.bufferPoolMutex);
  inCirculation = p.packetsInCirculation;
  inPool = static_cast<std::uint32_t>(p.bufferPool.size());
}

void Plexa::sendPacket(std::unique_ptr<PacketBuffer> buffer) {
  buffer->prepToSend();
  outgoingQueue.enqueue(std::move(buffer));
}

void Plexa::checkDispatchIndex(int index) {
  if (index < 0 || index >= DispatchEntries) {
    throw std::out_of_range("Dispatch entry index must be 0 to 48.");
  }
}

void Plexa::setDispatchEntry(int index, PacketQueue& queue) {
  checkDispatchIndex(index);
  dispatchEntries[index].queue = &queue;
  dispatchEntries[index].enabled = true;
}

void Plexa::removeDispatchEntry(int index) {
  checkDispatchIndex(index);
  dispatchEntries[index].enabled = false;
}

std::uint32_t Plexa::dispatchPackets() {
  std::uint32_t delivered = 0;
  while (auto packet = incomingQueue.dequeue()) {
    const std::uint8_t moduleId = (*packet)->moduleId();
    if (moduleId < DispatchEntries && dispatchEntries[moduleId].enabled) {
      dispatchEntries[moduleId].queue->enqueue(std::move(*packet));
      ++delivered;
    } else {
      log4cpp::Category::getInstance("plexa::Plexa")
          .debug("No dispatch entry for module %u; packet returned to the pool", unsigned{moduleId});
      putPacketBuffer(std::move(*packet));
    }
  }
  return delivered;
}

}  // namespace plexa
