// The table of bit moves that payload decoding uses for the kinds other than
// CNN-layer spikes: it serves only where it reproduces its decoder exactly,
// and otherwise leaves the decoding to the decoder.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <variant>

#include "tarsk2b/event/EventFamily.h"
#include "tarsk2b/event/OutputDecoding.h"
#include "tarsk2b/event/detail/OutputWordTable.h"

namespace tarsk2b::event::detail {
namespace {

using Table = OutputWordTable<OutputEvent>;

TEST(OutputWordTableTest, ServesTheOutputWordDecoder) {
  const Table table(&decodeOutputEvent);
  ASSERT_TRUE(table.usable());
  // Worked examples of the output word table, one per kind past the spikes.
  EXPECT_TRUE((table.decode(0x0000000702804A1E) == OutputEvent{DvsEvent{true, 20, 30, 7}}));
  EXPECT_TRUE((table.decode(0x02B04184) == OutputEvent{FilterDvsEvent{4, 3, true}}));
  EXPECT_TRUE((table.decode(0x02A81234) == OutputEvent{FilterValuePrevious{4660}}));
  EXPECT_TRUE((table.decode(0x03254321) == OutputEvent{S2PMonitorEvent{344865}}));
  EXPECT_TRUE((table.decode(0x0347FFFE) == OutputEvent{NeuronValue{3, true, -2}}));
  EXPECT_TRUE((table.decode(0xFFFFFFFF03C00BFD) == OutputEvent{WeightValue{5, true, -3}}));
  EXPECT_TRUE((table.decode(0x000000050240724D) == OutputEvent{Spike{9, 1, 100, 77, 5}}));
}

// The bits on either side of the selector (18 and 26) are ordinary bits.
OutputEvent besideTheSelector(std::uint64_t entry) {
  return S2PMonitorEvent{static_cast<std::uint32_t>((entry >> 18 & 1) | (entry >> 26 & 1) << 1)};
}

TEST(OutputWordTableTest, MovesTheBitsBesideTheSelector) {
  const Table table(&besideTheSelector);
  ASSERT_TRUE(table.usable());
  EXPECT_TRUE((table.decode(std::uint64_t{1} << 18) == OutputEvent{S2PMonitorEvent{1}}));
  EXPECT_TRUE((table.decode(std::uint64_t{1} << 26) == OutputEvent{S2PMonitorEvent{2}}));
  EXPECT_TRUE((table.decode(0x0000'0000'03F8'0000) == OutputEvent{S2PMonitorEvent{0}}));
}

// A record of two plain halves: the table moves entry bits to any bit of the
// low half, the top one included, and the timestamp to the high half. Bit 31
// lands next to the timestamp's first bit and is still a move of its own.
struct Halves {
  std::uint64_t low;
  std::uint64_t high;
};

Halves toTheTopOfTheLowHalf(std::uint64_t entry) {
  return {(entry >> 31 & 1) << 63 | (entry & 1) << 62 | 0x10, entry >> 32};
}

// The entry's top bit as a field of its own, with no timestamp.
Halves topEntryBit(std::uint64_t entry) { return {(entry >> 63) << 5, 0}; }

TEST(OutputWordTableTest, MovesABitToTheTopOfTheLowHalf) {
  const OutputWordTable<Halves> top(&topEntryBit);
  ASSERT_TRUE(top.usable());
  EXPECT_EQ(top.decode(std::uint64_t{1} << 63).low, 0x20U);
  EXPECT_EQ(top.decode(~(std::uint64_t{1} << 63)).low, 0U);

  const OutputWordTable<Halves> table(&toTheTopOfTheLowHalf);
  ASSERT_TRUE(table.usable());
  for (const std::uint64_t entry : {std::uint64_t{1}, std::uint64_t{0x8000'0000}, std::uint64_t{0x1234'5678'8000'0001}}) {
    const Halves decoded = table.decode(entry);
    const Halves expected = toTheTopOfTheLowHalf(entry);
    EXPECT_EQ(decoded.low, expected.low) << std::hex << entry;
    EXPECT_EQ(decoded.high, expected.high) << std::hex << entry;
  }
}

// A record with padding between its fields: the table's records carry the
// fields and zeros where the padding is, whatever the memory held.
struct Padded {
  std::uint8_t low;
  std::uint32_t middle;  // three bytes of padding before it
  std::uint64_t timestamp;
};
static_assert(sizeof(Padded) == 16 && offsetof(Padded, middle) == 4);

Padded paddedFields(std::uint64_t entry) {
  return {static_cast<std::uint8_t>(entry), static_cast<std::uint32_t>(entry >> 8 & 0x7FF), entry >> 32};
}

TEST(OutputWordTableTest, ClearsThePaddingOfItsRecords) {
  const OutputWordTable<Padded> table(&paddedFields);
  ASSERT_TRUE(table.usable());
  const Padded decoded = table.decode(0x8765'4321'0000'7ABC);
  EXPECT_EQ(decoded.low, 0xBCU);
  EXPECT_EQ(decoded.middle, 0x7AU);
  EXPECT_EQ(decoded.timestamp, 0x8765'4321U);
  unsigned char bytes[sizeof(Padded)];
  std::memcpy(bytes, &decoded, sizeof bytes);
  EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);
}

// Records the table cannot build from bytes: it declines them.
struct NotTriviallyCopyable {
  NotTriviallyCopyable(std::uint64_t a, std::uint64_t b) : low(a), high(b) {}
  NotTriviallyCopyable(const NotTriviallyCopyable& other) : low(other.low), high(other.high) {}
  NotTriviallyCopyable& operator=(const NotTriviallyCopyable&) = default;
  std::uint64_t low;
  std::uint64_t high;
};
static_assert(sizeof(NotTriviallyCopyable) == 16);

struct Wider {
  std::uint64_t low;
  std::uint64_t high;
  std::uint32_t more;
};

TEST(OutputWordTableTest, DeclinesRecordsItCannotBuildFromBytes) {
  EXPECT_FALSE(OutputWordTable<NotTriviallyCopyable>([](std::uint64_t entry) {
                 return NotTriviallyCopyable(entry & 1, entry >> 32);
               }).usable());
  EXPECT_FALSE(OutputWordTable<Wider>([](std::uint64_t entry) {
                 return Wider{entry & 1, entry >> 32, 0};
               }).usable());
}

// Decoders that are not bit moves: a table of them would decode wrongly.
OutputEvent bitInTwoPlaces(std::uint64_t entry) {
  const auto bit = static_cast<std::uint8_t>(entry & 1);
  return Spike{bit, bit, 0, 0, 0};
}

OutputEvent arithmetic(std::uint64_t entry) {
  return S2PMonitorEvent{static_cast<std::uint32_t>(entry & 0xFF) + 1};
}

OutputEvent clearsABit(std::uint64_t entry) {
  return S2PMonitorEvent{static_cast<std::uint32_t>(~entry & 1)};
}

OutputEvent carries(std::uint64_t entry) {
  return S2PMonitorEvent{static_cast<std::uint32_t>((entry & 3) * 3)};
}

OutputEvent fiveRuns(std::uint64_t entry) {
  const auto bit = [entry](unsigned position) { return static_cast<std::uint8_t>((entry >> position) & 1); };
  return Spike{bit(0), static_cast<std::uint16_t>(bit(2) | bit(4) << 8), bit(6), bit(8), 0};
}

// Each bit alone moves nothing, the two together do.
OutputEvent onlyBoth(std::uint64_t entry) {
  return S2PMonitorEvent{static_cast<std::uint32_t>(entry & entry >> 1 & 1)};
}

// Records that only words with many bits set reveal, each seen by one of the
// words the table is checked with: bits 0-4 all set; bits 0 and 62 set with
// bit 1 clear; bits 1 and 63 set with bit 0 clear; bits 0, 1 and 56 set with
// bit 57 clear.
OutputEvent allOfTheLowFive(std::uint64_t entry) {
  return S2PMonitorEvent{static_cast<std::uint32_t>((entry & 0x1F) == 0x1F)};
}

OutputEvent evenBitsHigh(std::uint64_t entry) {
  const std::uint64_t bits = entry & (std::uint64_t{1} << 62 | 3);
  return S2PMonitorEvent{static_cast<std::uint32_t>(bits == (std::uint64_t{1} << 62 | 1))};
}

OutputEvent oddBitsHigh(std::uint64_t entry) {
  const std::uint64_t bits = entry & (std::uint64_t{1} << 63 | 3);
  return S2PMonitorEvent{static_cast<std::uint32_t>(bits == (std::uint64_t{1} << 63 | 2))};
}

OutputEvent topByteOne(std::uint64_t entry) {
  const std::uint64_t bits = entry & (std::uint64_t{3} << 56 | 3);
  return S2PMonitorEvent{static_cast<std::uint32_t>(bits == (std::uint64_t{1} << 56 | 3))};
}

OutputEvent timestampElsewhere(std::uint64_t entry) {
  return Spike{0, 0, 0, 0, static_cast<std::uint32_t>(entry >> 33)};
}

TEST(OutputWordTableTest, RefusesDecodersThatAreNotBitMoves) {
  EXPECT_FALSE(Table(&bitInTwoPlaces).usable());
  EXPECT_FALSE(Table(&arithmetic).usable());
  EXPECT_FALSE(Table(&clearsABit).usable());
  EXPECT_FALSE(Table(&carries).usable());
  EXPECT_FALSE(Table(&fiveRuns).usable());
  EXPECT_FALSE(Table(&timestampElsewhere).usable());
  EXPECT_FALSE(Table(&onlyBoth).usable());
  EXPECT_FALSE(Table(&allOfTheLowFive).usable());
  EXPECT_FALSE(Table(&evenBitsHigh).usable());
  EXPECT_FALSE(Table(&oddBitsHigh).usable());
  EXPECT_FALSE(Table(&topByteOne).usable());
}

}  // namespace
}  // namespace tarsk2b::event::detail
