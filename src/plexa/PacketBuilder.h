#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "plexa/PacketBuffer.h"
#include "plexa/PacketQueue.h"
#include "plexa/Plexa.h"

namespace plexa {

// Builds one packet in a pool buffer and queues it, the way every module sends.
class PacketBuilder {
 public:
  PacketBuilder(std::uint8_t moduleId, HdrExtFmt ext, PktFmt fmt)
      : buffer(Plexa::getRawPacketBuffer(moduleId, ext, fmt)) {}

  PacketBuilder& u16(std::uint16_t value) { return append(value, 2); }
  PacketBuilder& u32(std::uint32_t value) { return append(value, 4); }
  PacketBuilder& u8(std::uint8_t value) { return append(value, 1); }
  // A configuration pair: the module's register word, then its value word.
  PacketBuilder& pair(std::uint16_t first, std::uint16_t second) { return u16(first).u16(second); }

  void sendTo(PacketQueue& queue) {
    buffer->prepToSend();
    queue.enqueue(std::move(buffer));
  }

 private:
  PacketBuilder& append(std::uint64_t value, std::uint64_t bytes) {
    buffer->push_back(value, bytes);
    return *this;
  }

  std::unique_ptr<PacketBuffer> buffer;
};

// Hands every packet of a queue to `decode`, front first, and returns each to
// the pool. A queue that held none runs its source check: what came before a
// board went is still handed over, the drain after raises.
template <class Decode>
void drainQueue(PacketQueue& queue, Decode&& decode) {
  bool drained = false;
  while (auto packet = queue.dequeue()) {
    drained = true;
    decode(static_cast<const PacketBuffer&>(**packet));
    Plexa::putPacketBuffer(std::move(*packet));
  }
  if (!drained) queue.checkSource();
}

}  // namespace plexa
