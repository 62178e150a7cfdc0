/*
 * Sends start values, events and configuration pairs to the cluster module, and decodes the 64-bit
 * events it returns. Construction queues a routing packet first, so that it precedes the object's
 * other packets. The commands share the outgoing queue, while read() drains the incoming one.
 */
#include "plexa/Cluster.h"

#include <utility>

#include "plexa/ModuleId.h"
#include "plexa/PacketBuilder.h"
#include "plexa/PayloadReader.h"

namespace plexa::modules::cluster {

Cluster::Cluster(int moduleId, PacketQueue& outgoingQueue, PacketQueue& incomingQueue,
                 std::function<void()> linkCheck)
    : moduleId(checkedModuleId(moduleId)),
      outgoingQueue(outgoingQueue),
      incomingQueue(incomingQueue),
      linkCheck(std::move(linkCheck)) {
  PacketBuilder(this->moduleId, HdrExtFmt::Plain, PktFmt::Route).u16(64).sendTo(outgoingQueue);
}

// Sends the six values as twelve index and value pairs in a single packet, since each pair carries
// just 16 bits of value.
void Cluster::start(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e,
                    std::uint32_t f) {
  checkLink();
  PacketBuilder packet(moduleId, HdrExtFmt::Plain, PktFmt::Config);
  std::uint16_t index = 0;
  for (std::uint32_t value : {a, b, c, d, e, f}) {
    // Low half first, at the even index: a = 0x00012345 becomes pairs (0, 0x2345) and (1, 0x0001),
    // and f takes indices 10 and 11.
    packet.pair(index++, static_cast<std::uint16_t>(value & 0xFFFF));
    packet.pair(index++, static_cast<std::uint16_t>(value >> 16));
  }
  packet.sendTo(outgoingQueue);
}

void Cluster::sendEvent(std::uint32_t first, std::uint32_t second) {
  checkLink();
  PacketBuilder(moduleId, HdrExtFmt::Plain, PktFmt::Raw).u32(first).u32(second).sendTo(outgoingQueue);
}

void Cluster::sendConfig(std::uint16_t first, std::uint16_t second) {
  checkLink();
  PacketBuilder(moduleId, HdrExtFmt::Plain, PktFmt::Config).pair(first, second).sendTo(outgoingQueue);
}

std::vector<events::ClusterEvent> Cluster::read() {
  std::vector<events::ClusterEvent> decoded;
  drainQueue(incomingQueue, [&](const PacketBuffer& packet) {
    // Packets of other formats are removed from the queue without giving events.
    if (packet.format() != static_cast<std::uint32_t>(PktFmt::Raw)) {
      return;
    }
    const PayloadReader payload(packet);
    // A trailing half event of 4 to 7 bytes still counts; its missing high word
    // (the timestamp) reads as 0 rather than as bytes past the payload.
    const std::size_t count = (payload.bytesAvailable() + 4) / 8;
    // A 12-byte payload gives (12 + 4) / 8 = 2 events, the second with a high word of 0; a
    // remainder of 1 to 3 bytes gives none.
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t offset = i * 8;
      const std::uint64_t low = payload.u32(offset);
      const std::uint64_t high = payload.has(offset + 4, 4) ? payload.u32(offset + 4) : 0;
      decoded.push_back(events::decodeClusterEvent(low | (high << 32)));
    }
  });
  // What came before the board went is still returned; the call after raises.
  if (decoded.empty()) checkLink();
  return decoded;
}

void Cluster::checkLink() const {
  if (linkCheck) linkCheck();
}

}  // namespace plexa::modules::cluster
