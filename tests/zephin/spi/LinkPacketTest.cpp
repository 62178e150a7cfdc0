// SPI commands, their merging and their link packets.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "plexa/Plexa.h"
#include "support/Hex.h"
#include "zephin/spi/LinkPacket.h"

namespace zephin {
namespace {

using Mode = SpiCommand::Mode;
using testsupport::hex;

// Copies from the start of the payload without looking at packet.size, so a case may also compare
// bytes past the packet's end. The payload must hold at least that many bytes.
std::vector<unsigned char> payloadOf(const plexa::PacketBuffer& packet, std::size_t bytes) {
  return {packet.payload.begin(), packet.payload.begin() + static_cast<std::ptrdiff_t>(bytes)};
}

struct LinkPacketCase {
  const char* name;
  // A read carries placeholder words in its data, and their number is the length of the read.
  SpiCommand command;
  LinkType linkType;
  std::uint64_t size;
  std::uint32_t header;
  std::vector<unsigned char> payload;
};

class ZephinLinkPacketTest : public testing::TestWithParam<LinkPacketCase> {};

// Only the leading bytes listed in the case are compared. Moving the packet to Plexa gives up
// ownership, so it has to come after the last check.
TEST_P(ZephinLinkPacketTest, PacketHasTheWorkedLayout) {
  const auto& param = GetParam();
  auto packet = generateLinkPacket(2, param.command, param.linkType);
  EXPECT_EQ(packet->size, param.size);
  EXPECT_EQ(packet->header, param.header);
  EXPECT_EQ(payloadOf(*packet, param.payload.size()), param.payload);
  plexa::Plexa::putPacketBuffer(std::move(packet));
}

// A direct packet is 4 bytes of link type, a 2-byte instruction and 4 bytes per word: one word
// gives 10. An address from 256 up goes out as instruction C20A, which writes two words at
// register 10, the address and the count, followed by a second instruction and the data. Three
// words from 34264 (0x85D8) thus take 4 + 2 + 8 + 2 + 12 = 28 bytes. The second and the lowest
// header byte both hold the size minus one, 0x1B for 28. The 10-byte cases list two more bytes to
// pin the zeros behind the data.
INSTANTIATE_TEST_SUITE_P(
    Worked, ZephinLinkPacketTest,
    testing::Values(LinkPacketCase{"WriteRegister9",
                                   {Mode::Write, 9, {16}},
                                   LinkType::Access,
                                   10,
                                   0x0E094209,
                                   hex("00 00 00 00 81 09 00 00 00 10 00 00")},
                    LinkPacketCase{"ReadThreeFrom34264",
                                   {Mode::Read, 34264, {0, 0, 0}},
                                   LinkType::NeuronState,
                                   28,
                                   0x0E1B421B,
                                   hex("00 00 03 01 C2 0A 00 00 85 D8 00 00 00 03 60 00"
                                       "00 00 00 00 00 00 00 00 00 00 00 00")},
                    LinkPacketCase{"ReadVersion",
                                   {Mode::Read, 0, {0}},
                                   LinkType::Version,
                                   10,
                                   0x0E094209,
                                   hex("00 00 01 01 01 00 00 00 00 00 00 00")},
                    LinkPacketCase{"WriteAtExtendedAddress",
                                   {Mode::Write, 256, {0x01020304}},
                                   LinkType::Access,
                                   20,
                                   0x0E134213,
                                   hex("00 00 00 00 C2 0A 00 00 01 00 00 00 00 01 E0 00 01 02 03 04")}),
    [](const auto& info) { return info.param.name; });

struct InstructionCase {
  SpiCommand command;
  std::uint16_t instruction;
};

class ZephinInstructionTest : public testing::TestWithParam<InstructionCase> {};

TEST_P(ZephinInstructionTest, InstructionEncodesModeCountAndAddress) {
  EXPECT_EQ(spiInstruction(GetParam().command), GetParam().instruction);
}

// Bit 15 marks a write, bit 14 a burst, bits 8 to 12 the word count and the low byte the address.
// Ten words written at 250 give 0x8000 + 0x4000 + 0x0A00 + 0xFA = 0xCAFA. A count of 32 does not
// fit in five bits and is sent as 0, hence 0x4003. The start address alone decides on the extended
// form: the burst from 250 runs past 255 and stays direct, while a single word at 256 becomes
// 0xE000, with neither count nor address in it.
INSTANTIATE_TEST_SUITE_P(
    Commands, ZephinInstructionTest,
    testing::Values(InstructionCase{{Mode::Write, 9, {1}}, 0x8109},
                    InstructionCase{{Mode::Read, 10, {0, 0}}, 0x420A},
                    InstructionCase{{Mode::Read, 3, std::vector<std::uint32_t>(32)}, 0x4003},
                    InstructionCase{{Mode::Write, 250, std::vector<std::uint32_t>(10)}, 0xCAFA},
                    InstructionCase{{Mode::Read, 5, std::vector<std::uint32_t>(20)}, 0x5405},
                    InstructionCase{{Mode::Write, 256, {1}}, 0xE000},
                    InstructionCase{{Mode::Read, 70000, {0, 0}}, 0x6000}));

// A command stops growing at 60 words, the most one extended link packet can hold, so the write to
// 1060 opens a second command although its address follows on.
TEST(ZephinSpiAccumulatorTest, SixtyOneWritesMakeTwoCommands) {
  SpiAccumulator accumulator;
  for (std::uint32_t k = 0; k < 61; ++k) accumulator.addWrite(1000 + k, k);
  const auto commands = accumulator.takeCommands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].startAddress, 1000u);
  EXPECT_EQ(commands[0].data.size(), 60u);
  EXPECT_EQ(commands[1], (SpiCommand{Mode::Write, 1060, {60}}));
  // Taking the commands also empties the accumulator.
  EXPECT_TRUE(accumulator.takeCommands().empty());
}

// A write joins the last command only if the mode matches and its address comes right after that
// command's end.
TEST(ZephinSpiAccumulatorTest, OnlyTheLastCommandGrows) {
  SpiAccumulator accumulator;
  accumulator.addWrite(5, 1);
  accumulator.addWrite(6, 2);
  accumulator.addWrite(7, 3);
  accumulator.addRead(8);
  accumulator.addWrite(9, 4);
  EXPECT_EQ(
      accumulator.takeCommands(),
      (std::vector<SpiCommand>{{Mode::Write, 5, {1, 2, 3}}, {Mode::Read, 8, {0}}, {Mode::Write, 9, {4}}}));
  accumulator.addWrite(20, 1);
  accumulator.addRead(30);
  // Address 21 follows the write at 20, but the read at 30 lies between them. Joining the older
  // command would move this write ahead of the read.
  accumulator.addWrite(21, 2);
  EXPECT_EQ(accumulator.takeCommands().size(), 3u);
}

// The end of a command is computed modulo 2^32, so address 0 continues a burst that started at
// 0xFFFFFFFF.
TEST(ZephinSpiAccumulatorTest, AddressesWrapIn32Bits) {
  SpiAccumulator accumulator;
  accumulator.addWrite(0xFFFFFFFF, 1);
  accumulator.addWrite(0, 2);
  EXPECT_EQ(accumulator.takeCommands(), (std::vector<SpiCommand>{{Mode::Write, 0xFFFFFFFF, {1, 2}}}));
}

TEST(ZephinLinkPacketTest, SixtyWordsFillThePayloadExactly) {
  // 4 + 2 + 8 + 2 bytes come before the data, and 60 words add 240, which makes exactly 256. One
  // more word has to be refused.
  auto packet = generateLinkPacket(2, {Mode::Write, 1000, std::vector<std::uint32_t>(60)}, LinkType::Access);
  EXPECT_EQ(packet->size, 256u);
  plexa::Plexa::putPacketBuffer(std::move(packet));
  EXPECT_THROW(generateLinkPacket(2, {Mode::Write, 1000, std::vector<std::uint32_t>(61)}, LinkType::Access),
               std::length_error);
  EXPECT_THROW(generateLinkPacket(64, {Mode::Write, 1, {1}}, LinkType::Access), std::out_of_range);
}

TEST(ZephinLinkPacketTest, RawSpiBytesTravel252ToAPacket) {
  // Each 256-byte packet loses 4 bytes to the link type, leaving 252. With 253 bytes the last one
  // travels alone in a packet of 4 + 1 = 5, and empty input yields no packet at all.
  for (const auto& [bytes, sizes] : std::vector<std::pair<std::size_t, std::vector<std::uint64_t>>>{
           {0, {}}, {252, {256}}, {253, {256, 5}}}) {
    std::vector<std::uint8_t> data(bytes);
    for (std::size_t k = 0; k < bytes; ++k) data[k] = static_cast<std::uint8_t>(k);
    auto packets = generateRawSpiPackets(2, data);
    std::vector<std::uint64_t> actual;
    for (auto& packet : packets) {
      // Link type 256, then the caller's bytes in their order.
      EXPECT_EQ(payloadOf(*packet, 4), hex("00 00 00 01"));
      // The number of sizes gathered so far is the index of this packet, so the check must precede
      // the push_back. The second packet starts with data[252], whose value is 252.
      EXPECT_EQ(packet->payload[4], static_cast<std::uint8_t>(actual.size() * 252));
      actual.push_back(packet->size);
      plexa::Plexa::putPacketBuffer(std::move(packet));
    }
    EXPECT_EQ(actual, sizes) << bytes << " bytes";
  }
}

// A generated request stands in for the reply, since both start with the same header layout. Mode,
// start address and word count must all agree, and each refused command differs from the burst in
// just one of them.
TEST(ZephinLinkPacketTest, ReplyHeaderNamesItsCommand) {
  const SpiCommand burst{Mode::Read, 34264, {0, 0, 0}};
  auto packet = generateLinkPacket(2, burst, LinkType::NeuronState);
  const auto header = readLinkHeader(*packet);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->linkType, LinkType::NeuronState);
  EXPECT_TRUE(answers(*header, burst));
  EXPECT_FALSE(answers(*header, SpiCommand{Mode::Read, 34265, {0, 0, 0}}));
  EXPECT_FALSE(answers(*header, SpiCommand{Mode::Read, 34264, {0, 0}}));
  EXPECT_FALSE(answers(*header, SpiCommand{Mode::Write, 34264, {0, 0, 0}}));
  plexa::Plexa::putPacketBuffer(std::move(packet));
  const SpiCommand single{Mode::Write, 9, {16}};
  packet = generateLinkPacket(2, single, LinkType::Access);
  EXPECT_TRUE(answers(*readLinkHeader(*packet), single));
  EXPECT_FALSE(answers(*readLinkHeader(*packet), SpiCommand{Mode::Write, 9, {16, 1}}));
  plexa::Plexa::putPacketBuffer(std::move(packet));
}

// A reply to a direct burst carries the word count in its instruction: a
// two-word read at register 10 comes back as 0x420A with its two values.
TEST(ZephinLinkPacketTest, ADirectBurstReplyAnswersItsCommand) {
  plexa::PacketBuffer reply;
  // The 14 bytes are the link type, the instruction and two data words, 7 and 8.
  for (const auto byte : hex("00 00 00 00 42 0A 00 00 00 07 00 00 00 08")) reply.push_back(byte, 1);
  const auto header = readLinkHeader(reply);
  ASSERT_TRUE(header);
  EXPECT_TRUE(answers(*header, SpiCommand{Mode::Read, 10, {0, 0}}));
  EXPECT_FALSE(answers(*header, SpiCommand{Mode::Read, 10, {0, 0, 0}}));
  EXPECT_FALSE(answers(*header, SpiCommand{Mode::Read, 10, {0}}));
}

TEST(ZephinSpiAdapterTest, FieldsAreBigEndianAndChecked) {
  plexa::PacketBuffer buffer;
  SpiPacketBufferAdapter spi(buffer);
  spi.writeInstruction(0xC20A);
  spi.writeData(0x01020304);
  EXPECT_EQ(payloadOf(buffer, 6), hex("C2 0A 01 02 03 04"));
  const ConstSpiPacketBufferAdapter read(buffer);
  // Reads take a byte offset into the payload, so the data word after the 2-byte instruction is at
  // 2.
  EXPECT_EQ(read.readInstruction(0), 0xC20A);
  EXPECT_EQ(read.readData(2), 0x01020304u);
  // Writes append at buffer.size. From 254 a 2-byte instruction just reaches the 256-byte limit
  // and the next one throws; from 252 the same holds for a 4-byte word.
  buffer.size = 254;
  spi.writeInstruction(1);
  EXPECT_THROW(spi.writeInstruction(1), std::length_error);
  buffer.size = 252;
  spi.writeData(1);
  EXPECT_THROW(spi.writeData(1), std::length_error);
}

struct HeaderCase {
  const char* name;
  std::vector<unsigned char> payload;
  // Empty when the payload is too short to hold a complete header.
  std::optional<LinkHeader> header;
};

class ZephinLinkHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(ZephinLinkHeaderTest, ReplyHeaderIsReadWithinItsPayload) {
  plexa::PacketBuffer packet;
  for (const auto byte : GetParam().payload) packet.push_back(byte, 1);
  const auto header = readLinkHeader(packet);
  ASSERT_EQ(header.has_value(), GetParam().header.has_value());
  // The assertion above has shown that both sides are empty or both are set, so past this point
  // the expected header can be dereferenced too.
  if (!header) return;
  EXPECT_EQ(header->linkType, GetParam().header->linkType);
  EXPECT_EQ(header->mode, GetParam().header->mode);
  EXPECT_EQ(header->startAddress, GetParam().header->startAddress);
  EXPECT_EQ(header->wordCount, GetParam().header->wordCount);
  EXPECT_EQ(header->extended, GetParam().header->extended);
}

// Without the burst bit the count is 1 whatever the count field says: 0x8214 has 2 there and still
// means one word. In the extended form, address, count and mode come from behind C20A, so the
// header needs 4 + 2 + 8 + 2 = 16 bytes, and the same bytes cut to 15 give no header.
INSTANTIATE_TEST_SUITE_P(
    Replies, ZephinLinkHeaderTest,
    testing::Values(
        HeaderCase{"InstructionOnly", hex("00 00 00 00 01 14"),
                   LinkHeader{LinkType::Access, Mode::Read, 20, 1, false}},
        HeaderCase{"NoInstruction", hex("00 00 00 00 01"), std::nullopt},
        HeaderCase{"SingleWordIgnoresTheCountField", hex("00 00 03 01 82 14"),
                   LinkHeader{LinkType::NeuronState, Mode::Write, 20, 1, false}},
        HeaderCase{"Burst", hex("00 00 00 00 45 14"), LinkHeader{LinkType::Access, Mode::Read, 20, 5, false}},
        HeaderCase{"Extended", hex("00 00 00 00 C2 0A 00 01 00 00 00 00 00 3C E0 00"),
                   LinkHeader{LinkType::Access, Mode::Write, 0x10000, 60, true}},
        HeaderCase{"ExtendedCut", hex("00 00 00 00 C2 0A 00 01 00 00 00 00 00 3C E0"), std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zephin
