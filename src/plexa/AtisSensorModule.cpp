/*
 * Sends configuration pairs to the ATIS sensor module and decodes the event words it returns.
 * Construction queues a routing packet before any other traffic from this object; after that,
 * sendConfig() fills the outgoing queue and read() empties the incoming one.
 */
#include "plexa/AtisSensorModule.h"

#include <utility>

#include "plexa/ModuleId.h"
#include "plexa/PacketBuilder.h"
#include "plexa/PayloadReader.h"

namespace plexa::modules::atismodule {

AtisModule::AtisModule(int moduleId, PacketQueue& outgoingQueue, PacketQueue& incomingQueue,
                       std::function<void()> linkCheck)
    : moduleId(checkedModuleId(moduleId)),
      outgoingQueue(outgoingQueue),
      incomingQueue(incomingQueue),
      linkCheck(std::move(linkCheck)) {
  // Queued without a link check, unlike the packets of sendConfig().
  PacketBuilder(this->moduleId, HdrExtFmt::Plain, PktFmt::Route).u16(64).u16(257).sendTo(outgoingQueue);
}

void AtisModule::sendConfig(std::uint16_t first, std::uint16_t second) {
  checkLink();
  PacketBuilder(moduleId, HdrExtFmt::Plain, PktFmt::Config).pair(first, second).sendTo(outgoingQueue);
}

std::vector<events::AtisEvent> AtisModule::read() {
  std::vector<events::AtisEvent> decoded;
  drainQueue(incomingQueue, [&](const PacketBuffer& packet) {
    // Packets of other formats are taken off the queue and dropped.
    if (packet.format() != static_cast<std::uint32_t>(PktFmt::Raw)) {
      return;
    }
    const PayloadReader payload(packet);
    // Only whole words are decoded: a 10-byte payload gives two events and its last 2 bytes are
    // ignored.
    for (std::size_t offset = 0; payload.has(offset, 4); offset += 4) {
      decoded.push_back(events::decodeAtisEvent(payload.u32(offset)));
    }
  });
  // What came before the board went is still returned; the call after raises.
  if (decoded.empty()) checkLink();
  return decoded;
}

void AtisModule::checkLink() const {
  if (linkCheck) linkCheck();
}

}  // namespace plexa::modules::atismodule
