#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace plexa {

// Packet format, already shifted into its place in the header word (bits 14-15).
enum class PktFmt : std::uint32_t {
  Raw = 0x0000,
  Ev32 = 0x4000,
  Route = 0x8000,
  Config = 0xC000,
};

// Header extension of 32-bit-event packets (bits 24-31): a sub-kind chosen by the
// module. Values other than the named ones are defined by the modules that use them.
enum class HdrExtFmt : std::uint8_t {
  Plain = 0,
  DacChannelWords = 3,
  AdcSample = 7,
  Link = 14,
};

// One plexa packet: a 32-bit header word and up to 256 payload bytes.
//
// Header word: bits 0-7 payload bytes minus one, bits 8-13 module id, bits 14-15
// format, and for 32-bit-event packets only, bits 16-23 the length again and
// bits 24-31 the header extension.
struct PacketBuffer {
  static constexpr std::size_t MaxPayloadBytes = 256;

  std::uint64_t size = 0;
  std::uint32_t header = 0;
  std::array<std::uint8_t, MaxPayloadBytes> payload{};

  // Returns the number of free payload bytes when n of them are free; throws
  // std::length_error otherwise.
  std::uint64_t pushBackSizeCheck(std::uint64_t n) const;

  // Appends the n (at most 8) low bytes of value, least significant first.
  void push_back(std::uint64_t value, std::uint64_t n);

  void setHeader(std::uint8_t moduleId, HdrExtFmt ext, PktFmt fmt);

  // Makes the length fields and the zero padding to a whole word agree with size.
  void prepToSend();

  std::uint8_t moduleId() const { return (header >> 8) & 0x3F; }
  std::uint32_t format() const { return header & 0xC000; }
  // Words this packet takes on the wire, header included.
  std::uint32_t wireWords() const { return static_cast<std::uint32_t>((size + 7) / 4); }
};

std::ostream& operator<<(std::ostream& stream, const PacketBuffer& buffer);

}  // namespace plexa
