#pragma once

// The link packets of the zephin chip module: a 32-bit-event packet with
// header extension 14 whose payload starts with the link type and carries one
// SPI command. Inside the little-endian packet everything that goes to the
// chip's SPI interface is big-endian.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "plexa/PacketBuffer.h"
#include "zephin/spi/SpiCommand.h"

namespace zephin {

// What a link packet carries; replies keep the link type of their command.
enum class LinkType : std::uint16_t {
  Access = 0,
  Readout = 2,
  MemoryReadout = 4,
  RawSpi = 256,
  Version = 257,
  CommunicationCheck = 258,
  NeuronState = 259,
};

// Appends big-endian SPI fields to a packet being filled.
class SpiPacketBufferAdapter {
 public:
  explicit SpiPacketBufferAdapter(plexa::PacketBuffer& buffer) : buffer(buffer) {}
  void writeInstruction(std::uint16_t instruction);
  void writeData(std::uint32_t data);

 private:
  plexa::PacketBuffer& buffer;
};

// Reads big-endian SPI fields of a received packet at payload offsets; the
// caller keeps offset plus width within the payload area.
class ConstSpiPacketBufferAdapter {
 public:
  explicit ConstSpiPacketBufferAdapter(const plexa::PacketBuffer& buffer) : buffer(buffer) {}
  std::uint16_t readInstruction(std::uint64_t offset) const;
  std::uint32_t readData(std::uint64_t offset) const;

 private:
  const plexa::PacketBuffer& buffer;
};

// Payload layout.
inline constexpr std::size_t LinkTypeOffset = 2;
inline constexpr std::size_t InstructionOffset = 4;
// Commands starting at this address or above first write the address and
// word count to registers 10 and 11.
inline constexpr std::uint32_t ExtendedAddressStart = 256;
inline constexpr std::uint16_t ExtendedAddressInstruction = 0xC20A;
inline constexpr std::size_t DirectDataOffset = 6;
inline constexpr std::size_t ExtendedDataOffset = 16;
// Caller bytes per raw SPI packet, after the 4 bytes of link type.
inline constexpr std::size_t RawSpiBytesPerPacket = 252;

// Where the data words of a command start in its packet.
constexpr std::size_t dataOffset(std::uint32_t startAddress) {
  return startAddress < ExtendedAddressStart ? DirectDataOffset : ExtendedDataOffset;
}

// The instruction word that announces the command's transfer.
std::uint16_t spiInstruction(const SpiCommand& command);

// A pool buffer holding the complete link packet of the command, ready to send.
std::unique_ptr<plexa::PacketBuffer> generateLinkPacket(std::uint8_t moduleId, const SpiCommand& command,
                                                        LinkType linkType);

// The raw SPI packets of the bytes, 252 to a packet; none for no bytes.
std::vector<std::unique_ptr<plexa::PacketBuffer>> generateRawSpiPackets(
    std::uint8_t moduleId, const std::vector<std::uint8_t>& bytes);

// What a received link packet says of itself.
struct LinkHeader {
  LinkType linkType;
  SpiCommand::Mode mode;
  std::uint32_t startAddress;
  // The word count as the packet gives it: whole in the extended form, modulo
  // 32 in the direct form.
  std::uint32_t wordCount;
  bool extended;
};

// The link type and command header of a received link packet, or nothing when
// its payload is too short to hold them.
std::optional<LinkHeader> readLinkHeader(const plexa::PacketBuffer& packet);

// Whether a reply's header is the one its command's packet carried.
bool answers(const LinkHeader& reply, const SpiCommand& command);

}  // namespace zephin
