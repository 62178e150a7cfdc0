/*
 * Turns SPI commands and raw bytes into link packets in pool buffers, and reads the header back
 * out of received ones. Both packet generators share one helper, which writes the leading fields,
 * lets the caller fill in the rest and then prepares the packet for sending. Start addresses from
 * 256 up take an extended form that carries address and count as words of their own. The encoder,
 * the header reader and the reply check must agree on both forms and on the 5-bit count of the
 * direct one, so change them together.
 */
#include "zephin/spi/LinkPacket.h"

#include <algorithm>
#include <exception>

#include "plexa/Plexa.h"

namespace zephin {

namespace {

constexpr std::uint16_t WriteBit = 0x8000;
constexpr std::uint16_t BurstBit = 0x4000;
constexpr std::uint16_t ExtendedBits = 0x6000;
constexpr unsigned CountShift = 8;
constexpr std::uint16_t CountMask = 0x1F;
constexpr std::uint16_t AddressMask = 0xFF;

bool isWrite(const SpiCommand& command) { return command.mode == SpiCommand::Mode::Write; }

// Builds into a pool buffer; a failure returns the buffer to the pool.
template <class Fill>
std::unique_ptr<plexa::PacketBuffer> buildLinkPacket(std::uint8_t moduleId, LinkType linkType, Fill&& fill) {
  auto packet = plexa::Plexa::getRawPacketBuffer(moduleId, plexa::HdrExtFmt::Link, plexa::PktFmt::Ev32);
  try {
    // Two zero bytes come first, which puts the link type at offset 2, where readLinkHeader looks
    // for it.
    packet->push_back(0, 2);
    packet->push_back(static_cast<std::uint16_t>(linkType), 2);
    fill(*packet);
    packet->prepToSend();
  } catch (...) {
    plexa::Plexa::putPacketBuffer(std::move(packet));
    throw;
  }
  return packet;
}

}  // namespace

void SpiPacketBufferAdapter::writeInstruction(std::uint16_t instruction) {
  buffer.pushBackSizeCheck(2);
  // The packet stores the low byte first, so the halves are swapped beforehand: 0xC20A is pushed
  // as 0x0AC2 and lies in the payload as C2, 0A.
  buffer.push_back(static_cast<std::uint16_t>((instruction >> 8) | (instruction << 8)), 2);
}

void SpiPacketBufferAdapter::writeData(std::uint32_t data) {
  buffer.pushBackSizeCheck(4);
  buffer.push_back(__builtin_bswap32(data), 4);
}

std::uint16_t ConstSpiPacketBufferAdapter::readInstruction(std::uint64_t offset) const {
  return static_cast<std::uint16_t>(buffer.payload[offset] << 8 | buffer.payload[offset + 1]);
}

std::uint32_t ConstSpiPacketBufferAdapter::readData(std::uint64_t offset) const {
  return static_cast<std::uint32_t>(buffer.payload[offset]) << 24 |
         static_cast<std::uint32_t>(buffer.payload[offset + 1]) << 16 |
         static_cast<std::uint32_t>(buffer.payload[offset + 2]) << 8 | buffer.payload[offset + 3];
}

std::uint16_t spiInstruction(const SpiCommand& command) {
  const std::uint16_t write = isWrite(command) ? WriteBit : 0;
  // Address and count travel in the words before this instruction, so it holds neither: 0xE000 for
  // a write, 0x6000 for a read.
  if (command.startAddress >= ExtendedAddressStart) return write | ExtendedBits;
  const std::size_t words = command.data.size();
  // Only 5 bits hold the count, so it goes out modulo 32: a 60-word write at 0x10 gives 0x8000 |
  // 0x4000 | 28 << 8 | 0x10 = 0xDC10. A single word leaves the burst bit clear.
  return static_cast<std::uint16_t>(write | (words != 1 ? BurstBit : 0) | (words & CountMask) << CountShift |
                                    (command.startAddress & AddressMask));
}

std::unique_ptr<plexa::PacketBuffer> generateLinkPacket(std::uint8_t moduleId, const SpiCommand& command,
                                                        LinkType linkType) {
  return buildLinkPacket(moduleId, linkType, [&](plexa::PacketBuffer& packet) {
    SpiPacketBufferAdapter spi(packet);
    if (command.startAddress >= ExtendedAddressStart) {
      spi.writeInstruction(ExtendedAddressInstruction);
      spi.writeData(command.startAddress);
      spi.writeData(static_cast<std::uint32_t>(command.data.size()));
    }
    spi.writeInstruction(spiInstruction(command));
    // A read sends its placeholder zeros too, so its packet is as long as that of an equal write.
    for (const std::uint32_t word : command.data) spi.writeData(word);
  });
}

std::vector<std::unique_ptr<plexa::PacketBuffer>> generateRawSpiPackets(
    std::uint8_t moduleId, const std::vector<std::uint8_t>& bytes) {
  std::vector<std::unique_ptr<plexa::PacketBuffer>> packets;
  try {
    for (std::size_t start = 0; start < bytes.size(); start += RawSpiBytesPerPacket) {
      // The last packet takes what is left: 600 bytes make packets of 252, 252 and 96.
      const std::size_t end = std::min(bytes.size(), start + RawSpiBytesPerPacket);
      packets.push_back(buildLinkPacket(moduleId, LinkType::RawSpi, [&](plexa::PacketBuffer& packet) {
        for (std::size_t i = start; i < end; ++i) packet.push_back(bytes[i], 1);
      }));
    }
  } catch (...) {
    for (auto& packet : packets) plexa::Plexa::putPacketBuffer(std::move(packet));
    throw;
  }
  return packets;
}

std::optional<LinkHeader> readLinkHeader(const plexa::PacketBuffer& packet) {
  // Capping the size at the payload area lets the length checks below bound the reads even when
  // the packet claims more.
  const std::uint64_t size = std::min<std::uint64_t>(packet.size, plexa::PacketBuffer::MaxPayloadBytes);
  if (size < InstructionOffset) return std::nullopt;
  const ConstSpiPacketBufferAdapter spi(packet);
  LinkHeader header{};
  header.linkType =
      static_cast<LinkType>(packet.payload[LinkTypeOffset] | packet.payload[LinkTypeOffset + 1] << 8);
  if (size < InstructionOffset + 2) return std::nullopt;
  std::uint16_t instruction = spi.readInstruction(InstructionOffset);
  if (instruction == ExtendedAddressInstruction) {
    if (size < ExtendedDataOffset) return std::nullopt;
    header.extended = true;
    header.startAddress = spi.readData(6);
    header.wordCount = spi.readData(10);
    // The mode must come from this second instruction, since the first, 0xC20A, has the write bit
    // set even when the command is a read.
    instruction = spi.readInstruction(14);
  } else {
    header.extended = false;
    header.startAddress = instruction & AddressMask;
    header.wordCount = (instruction & BurstBit) ? (instruction >> CountShift) & CountMask : 1;
  }
  header.mode = (instruction & WriteBit) ? SpiCommand::Mode::Write : SpiCommand::Mode::Read;
  return header;
}

bool answers(const LinkHeader& reply, const SpiCommand& command) {
  const bool extended = command.startAddress >= ExtendedAddressStart;
  const std::size_t words = command.data.size();
  // The count is compared as the packet carries it: a direct command of 60 words expects 28, an
  // extended one expects 60. The link type takes no part in the match.
  const std::uint32_t count = extended     ? static_cast<std::uint32_t>(words)
                              : words == 1 ? 1
                                           : static_cast<std::uint32_t>(words & CountMask);
  return reply.extended == extended && reply.mode == command.mode &&
         reply.startAddress == command.startAddress && reply.wordCount == count;
}

}  // namespace zephin
