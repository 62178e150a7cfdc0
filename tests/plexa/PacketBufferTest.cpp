/*
 * Checks how a packet is filled, addressed, finished and printed. Bytes enter through push_back,
 * which advances size; prepToSend later derives the header's length fields from size, so it must
 * follow the last change to the payload.
 */
#include "plexa/PacketBuffer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "plexa/PacketTestSupport.h"
#include "plexa/Plexa.h"

namespace plexa {
namespace {

using test::payloadOf;

TEST(PlexaPacketBuffer, PushBackAppendsLowBytesLeastSignificantFirst) {
  PacketBuffer packet;
  // Only the low three bytes are taken, lowest first, so 0x0403020100 gives 00 01 02. The count of
  // 0 on the next call appends nothing.
  packet.push_back(0x0403020100, 3);
  packet.push_back(0xAB, 0);
  packet.push_back(0x1122334455667788, 8);
  EXPECT_EQ(payloadOf(packet),
            (std::vector<std::uint8_t>{0x00, 0x01, 0x02, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
}

TEST(PlexaPacketBuffer, PushBackPastTheLastByteThrowsAndChangesNothing) {
  PacketBuffer packet;
  packet.size = 255;
  try {
    // 255 + 2 exceeds the 256-byte capacity. The check must come before any byte is stored, or the
    // last free byte would already hold 0xFF.
    packet.push_back(0xFFFF, 2);
    FAIL() << "expected std::length_error";
  } catch (const std::length_error& error) {
    EXPECT_STREQ(error.what(), "Attempt to exceed max size of Plexa packet.");
  }
  EXPECT_EQ(packet.size, 255u);
  EXPECT_EQ(packet.payload[255], 0);

  packet.size = 254;
  packet.push_back(0xBBAA, 2);
  EXPECT_EQ(packet.size, 256u);
  EXPECT_EQ(packet.pushBackSizeCheck(0), 0u);
}

TEST(PlexaPacketBuffer, PushBackRefusesMoreThanEightBytes) {
  PacketBuffer packet;
  EXPECT_THROW(packet.push_back(1, 9), std::invalid_argument);
  EXPECT_EQ(packet.size, 0u);
}

struct HeaderCase {
  const char* name;
  std::uint8_t moduleId;
  HdrExtFmt ext;
  PktFmt fmt;
  std::uint64_t payloadBytes;
  std::uint32_t expectedHeader;
};

class PlexaPacketHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(PlexaPacketHeader, PrepToSendSetsTheLengthFields) {
  const HeaderCase& c = GetParam();
  PacketBuffer packet;
  // Non-zero filler, so zeros found after the payload must have been written by prepToSend.
  packet.payload.fill(0xEE);
  packet.setHeader(c.moduleId, c.ext, c.fmt);
  packet.size = c.payloadBytes;
  packet.prepToSend();
  EXPECT_EQ(packet.header, c.expectedHeader);
  packet.prepToSend();
  EXPECT_EQ(packet.header, c.expectedHeader) << "prepToSend must be repeatable";
  for (std::uint64_t i = c.payloadBytes; i % 4 != 0; ++i) {
    EXPECT_EQ(packet.payload[i], 0) << "padding byte " << i;
  }
}

// The low byte is the size minus one; the next holds the format times 64 plus the module id. Five
// raw bytes for module 2 give 0x0204. Ev32 repeats the length in bits 16 to 23 with the extension
// above it, so 12 Link bytes for module 1 give 0x0E0B410B.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, PlexaPacketHeader,
    testing::Values(HeaderCase{"RawFiveBytesModule2", 2, HdrExtFmt::Plain, PktFmt::Raw, 5, 0x00000204},
                    HeaderCase{"LinkTwelveBytesModule1", 1, HdrExtFmt::Link, PktFmt::Ev32, 12, 0x0E0B410B},
                    HeaderCase{"RouteOfI2cMaster", 1, HdrExtFmt::Plain, PktFmt::Route, 2, 0x00008101},
                    HeaderCase{"I2cWriteToDac", 1, HdrExtFmt::Link, PktFmt::Ev32, 7, 0x0E064106},
                    HeaderCase{"ExtensionIgnoredOutsideEv32", 5, HdrExtFmt::Link, PktFmt::Config, 4, 0x0000C503},
                    HeaderCase{"ModuleIdKeepsSixBits", 0x41, HdrExtFmt::Plain, PktFmt::Raw, 256, 0x000001FF}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

TEST(PlexaPacketBuffer, PrepToSendRefusesAnEmptyPacket) {
  PacketBuffer packet;
  packet.setHeader(2, HdrExtFmt::Plain, PktFmt::Raw);
  EXPECT_THROW(packet.prepToSend(), std::length_error);
}

TEST(PlexaPacketBuffer, StreamsHeaderAndPayloadAsHexBytes) {
  auto packet = Plexa::getActionPacketBuffer(2, 1);
  std::ostringstream text;
  // The trailing 10 would print as "a" if the stream were left in hexadecimal.
  text << *packet << 10;
  EXPECT_EQ(text.str(), "01 42 01 00 01 00 \n10");
  EXPECT_EQ(text.fill(), '0');
  Plexa::putPacketBuffer(std::move(packet));
}

}  // namespace
}  // namespace plexa
