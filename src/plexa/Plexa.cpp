#include "plexa/Plexa.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "vessa/ForkSafeMutex.h"
#include "vessa/Logger.h"

namespace plexa {

namespace {

// Off a thread cache, every take and return locks the pool, so it is guarded by
// a plain mutex: a reader-writer lock costs several times as much per operation
// and the statistics are read rarely.
struct BufferPool {
  // Returns never reallocate, so they cannot fail, also not when a thread
  // cache's destructor hands back its stock.
  BufferPool() { bufferPool.reserve(Plexa::MaxIdleBuffers); }

  std::vector<std::unique_ptr<PacketBuffer>> bufferPool;
  vessa::ForkSafeMutex bufferPoolMutex{"plexa buffer pool"};
  std::uint32_t packetsInCirculation = 0;
};

// Never destroyed: a thread that still returns buffers while the process
// exits (one of the embedding's, inside a call) finds it in place.
BufferPool& pool() {
  static auto* const instance = new BufferPool;
  return *instance;
}

// Made at the library's load, before any thread of it runs.
[[maybe_unused]] const BufferPool& poolAtLoad = pool();

// Idle buffers that a thread cache takes from the pool under one lock.
constexpr std::size_t CacheRefill = 32;

thread_local Plexa::ThreadBufferCache* threadCache = nullptr;

// The most recently returned idle buffer, or a new one. With a `stock`, up to
// CacheRefill - 1 more idle buffers move into it under the same lock, the most
// recent last.
std::unique_ptr<PacketBuffer> takeFromPool(std::vector<std::unique_ptr<PacketBuffer>>* stock) {
  BufferPool& p = pool();
  {
    std::lock_guard lock(p.bufferPoolMutex);
    auto& idle = p.bufferPool;
    if (!idle.empty()) {
      auto buffer = std::move(idle.back());
      idle.pop_back();
      if (stock != nullptr) {
        const auto moved = static_cast<std::ptrdiff_t>(std::min(CacheRefill - 1, idle.size()));
        std::move(idle.end() - moved, idle.end(), std::back_inserter(*stock));
        idle.erase(idle.end() - moved, idle.end());
      }
      return buffer;
    }
    ++p.packetsInCirculation;
  }
  return std::make_unique<PacketBuffer>();
}

// With the pool locked: keeps the buffer idle, or discards it when the pool is full.
void returnLocked(BufferPool& p, std::unique_ptr<PacketBuffer> buffer) {
  if (p.bufferPool.size() >= Plexa::MaxIdleBuffers) {
    --p.packetsInCirculation;
    return;
  }
  p.bufferPool.push_back(std::move(buffer));
}

void checkTargetId(std::uint8_t targetId) {
  if (targetId >= 64) {
    throw std::out_of_range("Bad target ID");
  }
}

}  // namespace

Plexa::ThreadBufferCache::ThreadBufferCache() : enclosing(threadCache) {
  // Refills then never allocate under the pool's lock.
  stock.reserve(CacheRefill);
  threadCache = this;
}

Plexa::ThreadBufferCache::~ThreadBufferCache() {
  threadCache = enclosing;
  if (stock.empty()) {
    return;
  }
  BufferPool& p = pool();
  std::lock_guard lock(p.bufferPoolMutex);
  for (auto& buffer : stock) {
    returnLocked(p, std::move(buffer));
  }
}

std::unique_ptr<PacketBuffer> Plexa::getEmptyPacketBuffer() {
  ThreadBufferCache* cache = threadCache;
  if (cache == nullptr) {
    return takeFromPool(nullptr);
  }
  if (cache->stock.empty()) {
    return takeFromPool(&cache->stock);
  }
  auto buffer = std::move(cache->stock.back());
  cache->stock.pop_back();
  return buffer;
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
  if (ThreadBufferCache* cache = threadCache) {
    cache->stock.push_back(std::move(buffer));
    return;
  }
  BufferPool& p = pool();
  std::lock_guard lock(p.bufferPoolMutex);
  returnLocked(p, std::move(buffer));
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
      static constinit const vessa::Logger logger{"plexa::Plexa"};
      logger.debug("No dispatch entry for module %u; packet returned to the pool", unsigned{moduleId});
      putPacketBuffer(std::move(*packet));
    }
  }
  return delivered;
}

}  // namespace plexa
