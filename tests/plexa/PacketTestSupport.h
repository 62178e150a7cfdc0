#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "plexa/PacketBuffer.h"
#include "plexa/PacketQueue.h"

namespace plexa::test {

// The payload bytes in use, for comparison with literal bytes.
inline std::vector<std::uint8_t> payloadOf(const PacketBuffer& packet) {
  return {packet.payload.begin(), packet.payload.begin() + static_cast<std::ptrdiff_t>(packet.size)};
}

// Takes every packet out of a queue.
inline std::vector<std::unique_ptr<PacketBuffer>> drain(PacketQueue& queue) {
  std::vector<std::unique_ptr<PacketBuffer>> packets;
  while (auto packet = queue.dequeue()) {
    packets.push_back(std::move(*packet));
  }
  return packets;
}

// A packet as a receiver would see it, built by hand.
inline std::unique_ptr<PacketBuffer> makePacket(std::uint32_t header, const std::vector<std::uint8_t>& payload) {
  auto packet = std::make_unique<PacketBuffer>();
  packet->header = header;
  packet->size = payload.size();
  std::copy(payload.begin(), payload.end(), packet->payload.begin());
  return packet;
}

}  // namespace plexa::test
