#pragma once

#include <cstdint>

#include "plexa/LinkPacketDispatcher.h"
#include "plexa/PacketBuilder.h"
#include "plexa/PacketQueue.h"
#include "plexa/PayloadReader.h"

namespace plexa {

// Reply of the I2C master: link id (the chip's address) at bytes 0-3, the tag of
// the read request at 4-7, the bytes read from 8 on.
constexpr std::size_t I2cReplyDataOffset = 8;

// Drains a driver's reply queue, handing each well-formed reply's tag and
// payload to `decode`; anything else is dropped.
template <class Decode>
void drainI2cReplies(PacketQueue& replies, Decode&& decode) {
  drainQueue(replies, [&](const PacketBuffer& packet) {
    const PayloadReader payload(packet);
    if (LinkPacketDispatcher::isLinkPacket(packet) && payload.has(0, I2cReplyDataOffset)) {
      decode(payload.u32(4), payload);
    }
  });
}

}  // namespace plexa
