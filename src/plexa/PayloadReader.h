#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "plexa/PacketBuffer.h"

namespace plexa {

// Reads fields out of a received packet's payload. Decoders ask `has` before
// every read, so nothing is ever read past the bytes the packet carries.
class PayloadReader {
 public:
  explicit PayloadReader(const PacketBuffer& buffer)
      : bytes(buffer.payload.data()),
        size(static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size, PacketBuffer::MaxPayloadBytes))) {}

  std::size_t bytesAvailable() const { return size; }
  bool has(std::size_t offset, std::size_t count) const { return offset <= size && count <= size - offset; }

  std::uint16_t u16(std::size_t offset) const {
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
  }
  std::uint32_t u32(std::size_t offset) const {
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
  }
  std::uint8_t u8(std::size_t offset) const { return bytes[offset]; }
  // I2C chips send their registers most significant byte first.
  std::uint16_t bigEndianU16(std::size_t offset) const {
    return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
  }

 private:
  const std::uint8_t* bytes;
  std::size_t size;
};

}  // namespace plexa
