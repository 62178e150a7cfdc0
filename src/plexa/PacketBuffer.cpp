/*
 * Fills a packet's payload, keeps its header word in agreement with it and prints both as hex.
 * setHeader rebuilds the header with zero length fields and push_back appends bytes; prepToSend
 * comes last, because it derives the length fields and the padding from the final size.
 */
#include "plexa/PacketBuffer.h"

#include <iomanip>
#include <ostream>
#include <stdexcept>

namespace plexa {

namespace {
constexpr const char* TooLargeMessage = "Attempt to exceed max size of Plexa packet.";
}

std::uint64_t PacketBuffer::pushBackSizeCheck(std::uint64_t n) const {
  // A size already past the maximum counts as no room; the plain unsigned subtraction would wrap
  // to a huge number and let the append through.
  const std::uint64_t freeBytes = size < MaxPayloadBytes ? MaxPayloadBytes - size : 0;
  if (n > freeBytes) {
    throw std::length_error(TooLargeMessage);
  }
  return freeBytes;
}

void PacketBuffer::push_back(std::uint64_t value, std::uint64_t n) {
  if (n > sizeof(value)) {
    throw std::invalid_argument("A Plexa payload value has at most 8 bytes.");
  }
  pushBackSizeCheck(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // Appending 0x1234 with n = 2 stores 0x34, then 0x12.
    payload[size + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  size += n;
}

void PacketBuffer::setHeader(std::uint8_t moduleId, HdrExtFmt ext, PktFmt fmt) {
  header = (static_cast<std::uint32_t>(moduleId & 0x3F) << 8) | static_cast<std::uint32_t>(fmt);
  if (fmt == PktFmt::Ev32) {
    header |= static_cast<std::uint32_t>(ext) << 24;
  }
}

void PacketBuffer::prepToSend() {
  // The length field counts payload bytes minus one, so it cannot describe an
  // empty packet; sending one would announce 256 bytes of garbage.
  if (size == 0 || size > MaxPayloadBytes) {
    throw std::length_error("A Plexa packet carries 1 to 256 payload bytes.");
  }
  const auto lengthField = static_cast<std::uint32_t>(size - 1);
  // The mask clears both length bytes and keeps module id, format and extension, so a repeated
  // call replaces the old length instead of mixing with it.
  header = (header & 0xFF00FF00) | lengthField;
  if (format() == static_cast<std::uint32_t>(PktFmt::Ev32)) {
    header |= lengthField << 16;
  }
  // Six payload bytes get a length field of 5 and two zero bytes here. Size stays 6, and the
  // padding cannot pass the array's end because 256 is a multiple of 4.
  for (std::uint64_t i = size; i % 4 != 0; ++i) {
    payload[i] = 0;
  }
}

std::ostream& operator<<(std::ostream& stream, const PacketBuffer& buffer) {
  stream << std::hex << std::setfill('0');
  for (int i = 0; i < 4; ++i) {
    stream << std::setw(2) << ((buffer.header >> (8 * i)) & 0xFF) << ' ';
  }
  const std::uint64_t shown = buffer.size < PacketBuffer::MaxPayloadBytes ? buffer.size
                                                                          : PacketBuffer::MaxPayloadBytes;
  for (std::uint64_t i = 0; i < shown; ++i) {
    stream << std::setw(2) << static_cast<unsigned>(buffer.payload[i]) << ' ';
  }
  stream << '\n' << std::dec;
  return stream;
}

}  // namespace plexa
