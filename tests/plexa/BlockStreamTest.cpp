#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "plexa/BlockStream.h"
#include "plexa/BlockTestSupport.h"

namespace plexa {
namespace {

using blockstream::BlockParser;
using test::block;
using test::concat;

struct Cut {
  std::uint32_t header;
  std::vector<std::uint8_t> payload;
};

// What one block gave: its packets, its credit, and the module and header
// bits that the parser gathered.
struct CutBlock {
  std::vector<Cut> packets;
  std::uint32_t credit = 0;
  std::uint64_t modules = 0;
  std::uint32_t headers = 0;
};

// Cuts the blocks of one read, each into room for the most packets a block
// can complete.
std::vector<CutBlock> cutRead(BlockParser& parser, const std::vector<std::uint8_t>& read) {
  const std::size_t blocks = read.size() / blockstream::BlockBytes;
  parser.beginRead(blocks);
  std::vector<CutBlock> cut(blocks);
  for (std::size_t b = 0; b < blocks; ++b) {
    std::array<PacketView, BlockParser::MaxPacketsPerBlock> views;
    const PacketView* end = parser.cutBlock(read.data() + b * blockstream::BlockBytes, cut[b].credit,
                                            views.data(), cut[b].modules, cut[b].headers);
    for (const PacketView* view = views.data(); view != end; ++view) {
      cut[b].packets.push_back({view->header, {view->payload, view->payload + view->size()}});
    }
  }
  return cut;
}

std::vector<std::uint32_t> headersOf(const CutBlock& cut) {
  std::vector<std::uint32_t> headers;
  for (const auto& packet : cut.packets) headers.push_back(packet.header);
  return headers;
}

// Three packets of 65 words at words 1, 66 and 131, and one of 60 words
// (payload length field 232) at 196 that ends on the block's last word; the
// next block starts with a packet of its own.
TEST(BlockParser, APacketEndingOnTheBlocksLastWordIsWholeInItsBlock) {
  const auto read = concat({block(7, {{1, 0x000002FF},
                                      {66, 0x000002FF},
                                      {131, 0x000002FF},
                                      {196, 0x000002E8},
                                      {197, 0xDDCCBBAA},
                                      {255, 0x11223344}}),
                            block(9, {{1, 0x00000203}, {2, 0x04030201}})});
  BlockParser parser;
  const auto cut = cutRead(parser, read);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].credit, 7u);
  ASSERT_EQ(headersOf(cut[0]), (std::vector<std::uint32_t>{0x2FF, 0x2FF, 0x2FF, 0x2E8}));
  const auto& last = cut[0].packets[3].payload;
  ASSERT_EQ(last.size(), 233u);
  EXPECT_EQ(std::vector<std::uint8_t>(last.begin(), last.begin() + 4),
            (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));
  EXPECT_FALSE(parser.hasPartialPacket()) << "nothing of it is left for the next block";
  EXPECT_EQ(cut[1].credit, 9u);
  ASSERT_EQ(headersOf(cut[1]), std::vector<std::uint32_t>{0x203});
  EXPECT_EQ(cut[1].packets[0].payload, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// Module 40 fills words 1 to 253; a packet of module 41 (three words) starts
// at word 254 and ends on word 1 of the next block, where one of module 2
// follows; the third block holds one packet of module 2.
TEST(BlockParser, EveryModuleOfABlocksPacketsIsGatheredAlsoPastModule31AndForAPacketCutByTheBoundary) {
  const auto read = concat({block(1, {{1, 0x00002803},
                                      {3, 0x000028FF},
                                      {68, 0x000028FF},
                                      {133, 0x000028FF},
                                      {198, 0x000028D8},
                                      {254, 0x00002907},
                                      {255, 0x44332211}}),
                            block(2, {{1, 0x88776655}, {2, 0x00000203}, {3, 0x0D0C0B0A}}),
                            block(3, {{1, 0x00000201}, {2, 0x0000BBAA}})});
  BlockParser parser;
  const auto cut = cutRead(parser, read);
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_EQ(headersOf(cut[0]), (std::vector<std::uint32_t>{0x2803, 0x28FF, 0x28FF, 0x28FF, 0x28D8}));
  EXPECT_EQ(cut[0].modules, std::uint64_t{1} << 40);
  EXPECT_EQ(cut[0].headers, 0x28FFu);

  ASSERT_EQ(headersOf(cut[1]), (std::vector<std::uint32_t>{0x2907, 0x203}));
  EXPECT_EQ(cut[1].packets[0].payload,
            (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
  EXPECT_EQ(cut[1].packets[1].payload, (std::vector<std::uint8_t>{0x0A, 0x0B, 0x0C, 0x0D}));
  EXPECT_EQ(cut[1].modules, std::uint64_t{1} << 41 | std::uint64_t{1} << 2);
  EXPECT_EQ(cut[1].headers, 0x2907u | 0x203u);

  ASSERT_EQ(headersOf(cut[2]), std::vector<std::uint32_t>{0x201})
      << "the cut packet was finished in the block before";
  EXPECT_EQ(cut[2].packets[0].payload, (std::vector<std::uint8_t>{0xAA, 0xBB}));
}

// 127 two-word packets at words 1 to 254 and the start of one at 255; the
// next block ends it on word 1 and holds 127 more two-word packets: 128
// packets, the most one block completes.
TEST(BlockParser, ABlockCompletesAtMostOneCutPacketAndOneOfTwoWordsPerPairOfTheOthers) {
  std::map<int, std::uint32_t> first;
  for (int word = 1; word <= 253; word += 2) first[word] = 0x00000200;
  first[255] = 0x00000203;
  std::map<int, std::uint32_t> second{{1, 0x04030201}};
  for (int word = 2; word <= 254; word += 2) second[word] = 0x00000200;
  const auto read = concat({block(1, first), block(2, second)});
  BlockParser parser;
  const auto cut = cutRead(parser, read);
  ASSERT_EQ(cut.size(), 2u);
  EXPECT_EQ(cut[0].packets.size(), 127u);
  ASSERT_EQ(cut[1].packets.size(), 128u);
  EXPECT_EQ(cut[1].packets[0].header, 0x203u);
  EXPECT_EQ(cut[1].packets[0].payload, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace plexa
