#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>

#include "plexa/PacketBuffer.h"
#include "plexa/PacketHandler.h"

namespace plexa {

// Splits one module's link packets (32-bit-event format, header extension 14) by
// their link id, the first payload word.
class LinkPacketDispatcher {
 public:
  // Logs the packet and returns it to the pool.
  static const pktfunc defaultPktFunc;

  static bool isLinkPacket(const PacketBuffer& buffer) { return (buffer.header & 0xFF00C000) == 0x0E004000; }

  void setDispatchEntry(std::uint32_t linkId, pktfunc f);
  pktfunc getDispatchEntry(std::uint32_t linkId) const;
  void dispatch(std::unique_ptr<PacketBuffer> buffer) const;

 private:
  mutable std::shared_mutex mutex;
  std::map<std::uint32_t, pktfunc> handlers;
};

}  // namespace plexa
