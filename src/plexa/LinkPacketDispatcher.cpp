/*
 * Routes each link packet to the handler registered for its link id and sends the rest to a
 * default that logs them and returns them to the pool. A shared mutex lets several threads
 * dispatch at once while registration waits for them.
 */
#include "plexa/LinkPacketDispatcher.h"

#include <mutex>
#include <stdexcept>

#include "plexa/PayloadReader.h"
#include "plexa/Plexa.h"
#include "vessa/Logger.h"

namespace plexa {

namespace {

const vessa::Logger& logger() {
  static constinit const vessa::Logger category{"plexa::LinkPacketDispatcher"};
  return category;
}

void returnUnhandled(std::unique_ptr<PacketBuffer> buffer) {
  if (buffer) {
    logger().debug("No link handler for packet with header 0x%08x; returned to the pool", buffer->header);
  }
  Plexa::putPacketBuffer(std::move(buffer));
}

}  // namespace

const pktfunc LinkPacketDispatcher::defaultPktFunc = returnUnhandled;

// An empty function is refused before the map is touched; a second entry for the same id replaces
// the first.
void LinkPacketDispatcher::setDispatchEntry(std::uint32_t linkId, pktfunc f) {
  if (!f) {
    throw std::runtime_error("Argument f must be a valid function!");
  }
  std::unique_lock lock(mutex);
  handlers[linkId] = std::move(f);
}

pktfunc LinkPacketDispatcher::getDispatchEntry(std::uint32_t linkId) const {
  std::shared_lock lock(mutex);
  const auto found = handlers.find(linkId);
  return found == handlers.end() ? defaultPktFunc : found->second;
}

void LinkPacketDispatcher::dispatch(std::unique_ptr<PacketBuffer> buffer) const {
  // The lock is held while the handler runs, so a handler must not call setDispatchEntry on this
  // dispatcher. The buffer must not be null.
  std::shared_lock lock(mutex);
  const PayloadReader payload(*buffer);
  if (!isLinkPacket(*buffer) || !payload.has(0, 4)) {
    defaultPktFunc(std::move(buffer));
    return;
  }
  const auto found = handlers.find(payload.u32(0));
  if (found == handlers.end()) {
    defaultPktFunc(std::move(buffer));
    return;
  }
  found->second(std::move(buffer));
}

}  // namespace plexa
