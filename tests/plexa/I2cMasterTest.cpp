/*
 * Checks the packets an I2cMaster puts into its outgoing PacketQueue, with no device involved.
 * Most tests build a master on a local queue, call one operation, then drain the queue and compare
 * header and payload with fixed values. Construction itself queues a packet, so tests of later
 * operations empty the queue first. Refused input must raise an exception and leave nothing
 * queued.
 */
#include "plexa/I2cMaster.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "plexa/PacketTestSupport.h"
#include "plexa/Plexa.h"

namespace plexa::modules::i2c {
namespace {

using test::drain;
using test::payloadOf;

struct WirePacket {
  std::uint32_t header;
  std::vector<std::uint8_t> payloadWithPadding;
};

std::vector<WirePacket> wireForm(PacketQueue& queue) {
  std::vector<WirePacket> packets;
  for (auto& packet : drain(queue)) {
    // Rounds the size up to whole 32-bit words, so 7 bytes give (7 + 3) / 4 * 4 = 8. The copy then
    // runs past size into the buffer, which makes the padding bytes part of the comparison.
    const std::size_t padded = (packet->size + 3) / 4 * 4;
    packets.push_back({packet->header, {packet->payload.begin(), packet->payload.begin() + padded}});
  }
  return packets;
}

TEST(PlexaI2cMaster, ConstructionQueuesTheRoutePacket) {
  PacketQueue outgoing;
  I2cMaster master(1, outgoing);
  const auto packets = wireForm(outgoing);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].header, 0x00008101u);
  EXPECT_EQ(packets[0].payloadWithPadding, (std::vector<std::uint8_t>{0x40, 0x00, 0x00, 0x00}));
}

struct I2cCase {
  const char* name;
  std::function<void(I2cMaster&)> operation;
  std::uint32_t header;
  std::vector<std::uint8_t> payloadWithPadding;
};

class PlexaI2cMasterPackets : public testing::TestWithParam<I2cCase> {};

TEST_P(PlexaI2cMasterPackets, BuildTheWorkedExamples) {
  PacketQueue outgoing;
  I2cMaster master(1, outgoing);
  drain(outgoing);
  GetParam().operation(master);
  const auto packets = wireForm(outgoing);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].header, GetParam().header);
  EXPECT_EQ(packets[0].payloadWithPadding, GetParam().payloadWithPadding);
}

// Numbers go out low byte first. Address 72 is 0x48 and fills four bytes, so a write of 3 data
// bytes has 7 payload bytes and one zero of padding. In the configuration case 0x0102 becomes 02
// 01 and 0xA0B0 becomes B0 A0.
INSTANTIATE_TEST_SUITE_P(
    Operations, PlexaI2cMasterPackets,
    testing::Values(
        I2cCase{"WriteToTheDac", [](I2cMaster& m) { m.write(72, {0x80, 0x00, 0x10}); }, 0x0E064106,
                {0x48, 0x00, 0x00, 0x00, 0x80, 0x00, 0x10, 0x00}},
        I2cCase{"DacChannelWrite", [](I2cMaster& m) { m.write(72, {0x30, 0x1D, 0x40}); }, 0x0E064106,
                {0x48, 0x00, 0x00, 0x00, 0x30, 0x1D, 0x40, 0x00}},
        I2cCase{"ReadRequest", [](I2cMaster& m) { m.issueRead(72, 2, 3); }, 0x000B410B,
                {0x00, 0x00, 0x48, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00}},
        I2cCase{"Configuration", [](I2cMaster& m) { m.writeConfig(0x0102, 0xA0B0); }, 0x0000C103,
                {0x02, 0x01, 0xB0, 0xA0}}),
    [](const testing::TestParamInfo<I2cCase>& info) { return info.param.name; });

TEST(PlexaI2cMaster, WritesAtMost252DataBytes) {
  PacketQueue outgoing;
  I2cMaster master(1, outgoing);
  drain(outgoing);
  // The address takes 4 payload bytes, so 252 data bytes reach exactly 256, the largest payload
  // accepted; 253 would need 257.
  master.write(72, std::vector<std::uint8_t>(252, 0xAB));
  auto packets = drain(outgoing);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0]->size, 256u);
  try {
    master.write(72, std::vector<std::uint8_t>(253, 0xAB));
    FAIL() << "expected std::length_error";
  } catch (const std::length_error& error) {
    EXPECT_STREQ(error.what(), "Attempt to exceed max size of Plexa packet.");
  }
  EXPECT_EQ(outgoing.peekUnsafe(), nullptr) << "nothing is queued";
}

TEST(PlexaI2cMaster, RefusesFieldsWiderThanTheWire) {
  PacketQueue outgoing;
  EXPECT_THROW(I2cMaster(64, outgoing), std::out_of_range);
  I2cMaster master(1, outgoing);
  drain(outgoing);
  // This argument has two bytes on the wire, so 0x10000 is the first value too large, and a
  // negative one is refused instead of wrapping.
  EXPECT_THROW(master.issueRead(72, 0x10000, 1), std::invalid_argument);
  EXPECT_THROW(master.issueRead(72, -1, 1), std::invalid_argument);
  EXPECT_EQ(outgoing.peekUnsafe(), nullptr);
}

}  // namespace
}  // namespace plexa::modules::i2c
