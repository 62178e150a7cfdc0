// The table of bit moves that payload decoders use: it serves only where it
// reproduces its decoder exactly, and otherwise leaves the decoding to the
// decoder. The records here are small stand-ins of a chip family's, laid out
// as theirs are (12-byte alternatives in a 16-byte variant, 16-byte ones in a
// 20-byte variant).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <variant>
#include <vector>

#include "support/TableServes.h"
#include "util/OutputWordTable.h"

namespace util {
namespace {

struct Fields {
  std::uint8_t a = 0;
  std::uint16_t b = 0;
  std::uint8_t c = 0;
  std::uint8_t d = 0;
  std::uint32_t timestamp = 0;
  bool operator==(const Fields&) const = default;
};

struct Value {
  std::uint32_t value = 0;
  bool operator==(const Value&) const = default;
};

struct Quad {
  std::uint32_t w0 = 0;
  std::uint32_t w1 = 0;
  std::uint32_t w2 = 0;
  std::uint32_t w3 = 0;
  bool operator==(const Quad&) const = default;
};

using Record = std::variant<Fields, Value>;
using WideRecord = std::variant<Value, Quad>;
static_assert(sizeof(Record) == 16 && sizeof(WideRecord) == 20);

// Bits 19-25 choose the record, as a tarsk2b entry's do.
using Table = OutputWordTable<Record, 19, 7>;

// A decoder of the kind the chips have: selector value 0 is a Fields record
// with a in place, b rotated, c and d crossed over and the timestamp behind
// it; selector value 1 a Value of 20 bits in place; the others a Value that
// carries bits 0-7 up by 8.
Record chipLike(std::uint64_t word) {
  switch ((word >> 19) & 0x7F) {
    case 0:
      return Fields{static_cast<std::uint8_t>(word & 0x3F), static_cast<std::uint16_t>((word >> 6) & 0x1FFF),
                    static_cast<std::uint8_t>((word >> 30) & 1),
                    static_cast<std::uint8_t>((word >> 26) & 0xF), static_cast<std::uint32_t>(word >> 32)};
    case 1:
      return Value{static_cast<std::uint32_t>(word & 0xFFFFF)};
    default:
      return Value{static_cast<std::uint32_t>((word & 0xFF) << 8)};
  }
}

TEST(OutputWordTableTest, DecodesAsItsDecoderDoes) {
  const Table table(&chipLike);
  ASSERT_TABLE_SERVES(table);
  struct Case {
    std::uint64_t word;
    Record expected;
  };
  const std::vector<Case> cases{
      {0x0000'0000'0000'0000, Fields{}},
      {0xFFFF'FFFF'C407'FFFF, Fields{0x3F, 0x1FFF, 1, 1, 0xFFFF'FFFF}},
      {0x1234'5678'3C00'0000, Fields{0, 0, 0, 0xF, 0x1234'5678}},
      {0x0000'0000'0000'0FC0, Fields{0, 0x3F, 0, 0, 0}},
      {0xFFFF'FFFF'FC0F'FFFF, Value{0xFFFFF}},
      {0x0000'0000'0009'2345, Value{0x92345}},
      {0xFFFF'FFFF'FFFF'FFA5, Value{0xA500}},
      {0x0000'0000'0100'0001, Value{0x100}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(table.decode(c.word) == c.expected) << std::hex << c.word;
  }
}

// The bits on either side of the selector (18 and 26) are ordinary bits.
Record besideTheSelector(std::uint64_t word) {
  return Value{static_cast<std::uint32_t>((word >> 18 & 1) | (word >> 26 & 1) << 1)};
}

TEST(OutputWordTableTest, MovesTheBitsBesideTheSelector) {
  const Table table(&besideTheSelector);
  ASSERT_TABLE_SERVES(table);
  EXPECT_TRUE((table.decode(std::uint64_t{1} << 18) == Record{Value{1}}));
  EXPECT_TRUE((table.decode(std::uint64_t{1} << 26) == Record{Value{2}}));
  EXPECT_TRUE((table.decode(0x0000'0000'03F8'0000) == Record{Value{0}}));
}

// A record of two plain halves: the table moves word bits to any bit of the
// low half, the top one included, and the upper half to bytes 8-11. Bit 31
// lands next to the timestamp's first bit and is still a move of its own.
struct Halves {
  std::uint64_t low;
  std::uint64_t high;
};

Halves toTheTopOfTheLowHalf(std::uint64_t word) {
  return {(word >> 31 & 1) << 63 | (word & 1) << 62 | 0x10, word >> 32};
}

// The word's top bit as a field of its own, with no timestamp.
Halves topWordBit(std::uint64_t word) { return {(word >> 63) << 5, 0}; }

// Three rotations and bits that stay in place: as many moves as a row holds.
Halves threeRotationsAndInPlace(std::uint64_t word) {
  return {(word & 0xF0) | (word & 1) << 40 | (word >> 1 & 1) << 50 | (word >> 2 & 1) << 60 |
              (word & 0x0000'FFFF'0000'0000),
          word >> 48 << 16};
}

TEST(OutputWordTableTest, MovesBitsToAnyBitOfTheLowHalf) {
  const OutputWordTable<Halves, 19, 7> top(&topWordBit);
  ASSERT_TABLE_SERVES(top);
  EXPECT_EQ(top.decode(std::uint64_t{1} << 63).low, 0x20U);
  EXPECT_EQ(top.decode(~(std::uint64_t{1} << 63)).low, 0U);

  for (const auto decode : {&toTheTopOfTheLowHalf, &threeRotationsAndInPlace}) {
    const OutputWordTable<Halves, 19, 7> table(decode);
    ASSERT_TABLE_SERVES(table);
    for (const std::uint64_t word :
         {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{0x8000'0000},
          std::uint64_t{0x1234'5678'8000'00F7}, std::uint64_t{0xFFFF'FFFF'FFFF'FFFF}}) {
      const std::uint64_t entry = word & ~(std::uint64_t{0x7F} << 19);
      const Halves decoded = table.decode(entry);
      const Halves expected = decode(entry);
      EXPECT_EQ(decoded.low, expected.low) << std::hex << entry;
      EXPECT_EQ(decoded.high, expected.high) << std::hex << entry;
    }
  }
  const Halves moved =
      OutputWordTable<Halves, 19, 7>(&threeRotationsAndInPlace).decode(0x0003'0005'0000'0015);
  EXPECT_EQ(moved.low, 0x0000'0005'0000'0010U | std::uint64_t{1} << 40 | std::uint64_t{1} << 60);
  EXPECT_EQ(moved.high, 0x0003'0000U);
}

// A record with padding between its fields: the table tells the padding from
// the fields, whatever the memory held, and decodes the fields.
struct Padded {
  std::uint8_t low;
  std::uint32_t middle;  // three bytes of padding before it
  std::uint64_t timestamp;
};
static_assert(sizeof(Padded) == 16 && offsetof(Padded, middle) == 4);

Padded paddedFields(std::uint64_t word) {
  return {static_cast<std::uint8_t>(word), static_cast<std::uint32_t>(word >> 8 & 0x7FF), word >> 32};
}

TEST(OutputWordTableTest, DecodesRecordsWithPaddingBetweenFields) {
  const OutputWordTable<Padded, 19, 7> table(&paddedFields);
  ASSERT_TABLE_SERVES(table);
  const Padded decoded = table.decode(0x8765'4321'0000'7ABC);
  EXPECT_EQ(decoded.low, 0xBCU);
  EXPECT_EQ(decoded.middle, 0x7AU);
  EXPECT_EQ(decoded.timestamp, 0x8765'4321U);
}

// A 20-byte variant keeps its index in bytes 16-19: the same for every word of
// a selector value, so the table writes it from the row. Here a 4-bit selector
// from bit 24 up, as a tarsk monitor word's kind.
WideRecord wide(std::uint64_t word) {
  if ((word >> 24 & 0xF) == 3) {
    return Quad{static_cast<std::uint32_t>(word & 0xFF) << 8, static_cast<std::uint32_t>(word >> 8 & 0xFFFF),
                static_cast<std::uint32_t>(word >> 32), 0xC0DE};
  }
  return Value{static_cast<std::uint32_t>(word & 0xFFFFFF)};
}

TEST(OutputWordTableTest, BuildsRecordsOfTwentyBytes) {
  const OutputWordTable<WideRecord, 24, 4> table(&wide);
  ASSERT_TABLE_SERVES(table);
  EXPECT_TRUE((table.decode(0x8765'4321'03AB'CDEF) == WideRecord{Quad{0xEF00, 0xABCD, 0x8765'4321, 0xC0DE}}));
  EXPECT_TRUE((table.decode(0x8765'4321'F3FF'FFFF) == WideRecord{Quad{0xFF00, 0xFFFF, 0x8765'4321, 0xC0DE}}));
  EXPECT_TRUE((table.decode(0x8765'4321'04AB'CDEF) == WideRecord{Value{0xABCDEF}}));
  EXPECT_EQ(table.decode(0x0000'0000'0F00'0000).index(), 0U);
  EXPECT_EQ(table.decode(0x0000'0000'0300'0000).index(), 1U);
}

// Twelve bytes, three words: the smallest record the table builds.
struct Twelve {
  std::uint32_t a;
  std::uint32_t b;
  std::uint32_t timestamp;
};

TEST(OutputWordTableTest, BuildsRecordsOfTwelveBytes) {
  const OutputWordTable<Twelve, 24, 4> table([](std::uint64_t word) {
    return Twelve{static_cast<std::uint32_t>(word & 0xFF), 0x5A, static_cast<std::uint32_t>(word >> 32)};
  });
  ASSERT_TABLE_SERVES(table);
  const Twelve decoded = table.decode(0x1234'5678'0000'01FF);
  EXPECT_EQ(decoded.a, 0xFFU);
  EXPECT_EQ(decoded.b, 0x5AU);
  EXPECT_EQ(decoded.timestamp, 0x1234'5678U);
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

struct TwentyFour {
  std::uint64_t low;
  std::uint64_t high;
  std::uint64_t more;
};

struct Eight {
  std::uint64_t low;
};

struct Thirteen {
  std::uint8_t bytes[13];
};

TEST(OutputWordTableTest, DeclinesRecordsItCannotBuildFromBytes) {
  EXPECT_FALSE((OutputWordTable<NotTriviallyCopyable, 19, 7>([](std::uint64_t word) {
                  return NotTriviallyCopyable(word & 1, word >> 32);
                }).usable()));
  EXPECT_FALSE((OutputWordTable<TwentyFour, 19, 7>([](std::uint64_t word) {
                  return TwentyFour{word & 1, word >> 32, 0};
                }).usable()));
  EXPECT_FALSE((OutputWordTable<Eight, 19, 7>([](std::uint64_t word) { return Eight{word & 1}; }).usable()));
  EXPECT_FALSE((OutputWordTable<Thirteen, 19, 7>([](std::uint64_t word) {
                  Thirteen t{};
                  t.bytes[0] = static_cast<std::uint8_t>(word & 1);
                  return t;
                }).usable()));
}

// Decoders that are not bit moves the table can make: a table of them would
// decode wrongly.
Record bitInTwoPlaces(std::uint64_t word) {
  const auto bit = static_cast<std::uint8_t>(word & 1);
  return Fields{bit, bit, 0, 0, 0};
}

Record arithmetic(std::uint64_t word) { return Value{static_cast<std::uint32_t>(word & 0xFF) + 1}; }

Record clearsABit(std::uint64_t word) { return Value{static_cast<std::uint32_t>(~word & 1)}; }

Record carries(std::uint64_t word) { return Value{static_cast<std::uint32_t>((word & 3) * 3)}; }

// Four rotations into bytes 0-7: one more than a row holds.
Record fourRotations(std::uint64_t word) {
  const auto bit = [word](unsigned position) { return static_cast<std::uint8_t>((word >> position) & 1); };
  return Fields{bit(1), bit(3), bit(7), bit(9), 0};
}

// Each bit alone moves nothing, the two together do.
Record onlyBoth(std::uint64_t word) { return Value{static_cast<std::uint32_t>(word & word >> 1 & 1)}; }

// Records that only words with many bits set reveal, each seen by one of the
// words the table is checked with: bits 0-4 all set; bits 0 and 62 set with
// bit 1 clear; bits 1 and 63 set with bit 0 clear; bits 0, 1 and 56 set with
// bit 57 clear.
Record allOfTheLowFive(std::uint64_t word) {
  return Value{static_cast<std::uint32_t>((word & 0x1F) == 0x1F)};
}

Record evenBitsHigh(std::uint64_t word) {
  const std::uint64_t bits = word & (std::uint64_t{1} << 62 | 3);
  return Value{static_cast<std::uint32_t>(bits == (std::uint64_t{1} << 62 | 1))};
}

Record oddBitsHigh(std::uint64_t word) {
  const std::uint64_t bits = word & (std::uint64_t{1} << 63 | 3);
  return Value{static_cast<std::uint32_t>(bits == (std::uint64_t{1} << 63 | 2))};
}

Record topByteOne(std::uint64_t word) {
  const std::uint64_t bits = word & (std::uint64_t{3} << 56 | 3);
  return Value{static_cast<std::uint32_t>(bits == (std::uint64_t{1} << 56 | 3))};
}

// Into bytes 8-11 only the upper half moves, each bit to its own place there.
Record timestampElsewhere(std::uint64_t word) {
  return Fields{0, 0, 0, 0, static_cast<std::uint32_t>(word >> 33)};
}

Record lowBitsBehind(std::uint64_t word) {
  return Fields{0, 0, 0, 0, static_cast<std::uint32_t>(word & 0xFF)};
}

// Bytes 16-19 of a 20-byte record are the row's alone.
struct Twenty {
  std::uint32_t words[5];
};

TEST(OutputWordTableTest, RefusesDecodersThatAreNotItsBitMoves) {
  EXPECT_FALSE(Table(&bitInTwoPlaces).usable());
  EXPECT_FALSE(Table(&arithmetic).usable());
  EXPECT_FALSE(Table(&clearsABit).usable());
  EXPECT_FALSE(Table(&carries).usable());
  EXPECT_FALSE(Table(&fourRotations).usable());
  EXPECT_FALSE(Table(&timestampElsewhere).usable());
  EXPECT_FALSE(Table(&lowBitsBehind).usable());
  EXPECT_FALSE(Table(&onlyBoth).usable());
  EXPECT_FALSE(Table(&allOfTheLowFive).usable());
  EXPECT_FALSE(Table(&evenBitsHigh).usable());
  EXPECT_FALSE(Table(&oddBitsHigh).usable());
  EXPECT_FALSE(Table(&topByteOne).usable());
  EXPECT_FALSE((OutputWordTable<Twenty, 24, 4>([](std::uint64_t word) {
                  return Twenty{{0, 0, 0, 0, static_cast<std::uint32_t>(word & 1)}};
                }).usable()));
}

// The payload loop: every word comes out as the decoder makes it, whichever
// way it took. Words of selector value 0 (Fields) are the common kind here;
// their short way is marked with b = 0xABCD, so that the test sees it was
// taken, and keeps the word's upper half as the timestamp.
// The same loop's answer: whether every word took the short way.
bool throughTable(const std::vector<std::uint64_t>& words, const Table& table, std::vector<Record>& out,
                  Record (*decode)(std::uint64_t), std::uint64_t commonBlank) {
  std::vector<std::uint8_t> payload;
  for (const std::uint64_t word : words) {
    for (int b = 0; b < 8; ++b) payload.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
  }
  out.reserve(out.size() + words.size());
  return appendThroughTable(
      out, payload.data(), words.size(), table, [](std::uint64_t word) { return (word >> 19 & 0x7F) == 0; },
      commonBlank, [](std::uint64_t word) { return (word & 0xFF) | std::uint64_t{0xABCD} << 16; }, decode);
}

std::vector<Record> throughTable(const std::vector<std::uint64_t>& words, const Table& table,
                                 Record (*decode)(std::uint64_t) = &chipLike, std::uint64_t commonBlank = 0) {
  std::vector<Record> out{Value{77}};
  throughTable(words, table, out, decode, commonBlank);
  return out;
}

Record shortWayFields(std::uint32_t a, std::uint32_t timestamp) {
  return Fields{static_cast<std::uint8_t>(a), 0xABCD, 0, 0, timestamp};
}

TEST(OutputWordTableTest, RunsOfTheCommonKindTakeTheirShortWay) {
  const Table table(&chipLike);
  ASSERT_TABLE_SERVES(table);
  // A run of 70 common words, then 60 of another kind, read little-endian:
  // one block, whose kind changes once.
  std::vector<std::uint64_t> words;
  std::vector<Record> expected{Value{77}};
  for (std::uint32_t k = 0; k < 70; ++k) {
    words.push_back(0xFF00'0000'0000'0000 | k);
    expected.push_back(shortWayFields(k, 0xFF00'0000));
  }
  for (std::uint32_t k = 0; k < 60; ++k) {
    words.push_back(std::uint64_t{1} << 20 | 0x0000'0000'0000'0100 | k);
    expected.push_back(Value{k << 8});
  }
  EXPECT_TRUE(throughTable(words, table) == expected);
}

// The short way builds the common record from zeros; where the table's
// record of the common kind's blank word is not all zeros (here a Value, the
// variant's second alternative), every word goes through the table, in every
// block of a payload: one block, and payloads whose later blocks follow a
// block of common words only.
TEST(OutputWordTableTest, TheShortWayServesOnlyARecordBuiltFromZeros) {
  const Table table(&chipLike);
  ASSERT_TABLE_SERVES(table);
  for (const std::uint32_t count : {40U, 300U, 600U}) {
    std::vector<std::uint64_t> words;
    std::vector<Record> expected{Value{77}};
    for (std::uint32_t k = 0; k < count; ++k) {
      words.push_back(0x0000'0005'0000'0000 | k);
      expected.push_back(
          Fields{static_cast<std::uint8_t>(k & 0x3F), static_cast<std::uint16_t>(k >> 6 & 0x1FFF), 0, 0, 5});
    }
    EXPECT_TRUE(throughTable(words, table, &chipLike, std::uint64_t{1} << 19) == expected)
        << count << " words";
  }
}

// Blocks of 256 words, each going the way its predecessor calls for. The
// first block takes both ways; after it, the table alone if more than three
// in eight of its words took the table (96 of 256); after a block through the
// table alone, both ways again if 14 of its 16 sampled words (every
// sixteenth) are of the common kind.
TEST(OutputWordTableTest, BlocksGoTheWayTheirPredecessorCallsFor) {
  const Table table(&chipLike);
  ASSERT_TABLE_SERVES(table);
  struct Case {
    const char* name;
    // Whether word k of the first two blocks is of another kind; the rest
    // are common.
    bool (*other)(std::uint32_t k);
    // The ways of blocks 1, 2 and 3: true through the table alone.
    std::array<bool, 3> throughTable;
  };
  const Case cases[] = {
      {"96 others in block 0", [](std::uint32_t k) { return k < 96; }, {false, false, false}},
      {"97 others in block 0", [](std::uint32_t k) { return k < 97; }, {true, false, false}},
      {"every other word in block 0",
       [](std::uint32_t k) { return k < 256 && k % 2 == 1; },
       {true, false, false}},
      // Block 0 all others: block 1 through the table, judged by its samples.
      {"13 common samples in block 1",
       [](std::uint32_t k) { return k < 256 || (k < 512 && (k == 256 || k == 272 || k == 288)); },
       {true, true, false}},
      {"14 common samples in block 1",
       [](std::uint32_t k) { return k < 256 || (k < 512 && (k == 256 || k == 272 || k == 289)); },
       {true, false, false}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint64_t> words;
    for (std::uint32_t k = 0; k < 1024; ++k) {
      // Common words with bits that a Fields record shows.
      words.push_back(c.other(k) ? std::uint64_t{1} << 20 | (k & 0xFF)
                                 : std::uint64_t{0x0000'0009'0000'0000} | k);
    }
    const std::vector<Record> out = throughTable(words, table);
    ASSERT_EQ(out.size(), 1025U);
    for (std::uint32_t k = 0; k < 1024; ++k) {
      const bool common = (words[k] >> 19 & 0x7F) == 0;
      const bool shortWay = common && (k < 256 || !c.throughTable[k / 256 - 1]);
      Record expected = Value{(k & 0xFF) << 8};
      if (shortWay) {
        expected = shortWayFields(k & 0xFF, 9);
      } else if (common) {
        expected =
            Fields{static_cast<std::uint8_t>(k & 0x3F), static_cast<std::uint16_t>(k >> 6 & 0x1FFF), 0, 0, 9};
      }
      EXPECT_TRUE(out[k + 1] == expected) << c.name << ", word " << k;
    }
  }
}

// A table that declines its decoder leaves every word to the decoder, words of
// the common kind too.
TEST(OutputWordTableTest, WithoutTheTableEveryWordGoesThroughTheDecoder) {
  const Table table(&arithmetic);
  ASSERT_FALSE(table.usable());
  std::vector<std::uint64_t> words;
  std::vector<Record> expected{Value{77}};
  for (std::uint32_t k = 0; k < 300; ++k) {
    words.push_back(k % 3 == 0 ? std::uint64_t{1} << 20 | k : k);
    expected.push_back(Value{(k & 0xFF) + 1});
  }
  EXPECT_TRUE(throughTable(words, table, &arithmetic) == expected);
}

// The loop tells whether every word took the short way, so that a caller
// looking for rare kinds among the records can leave them be: never where a
// word of another kind came, in whichever block, nor where the short way does
// not serve or the table declined its decoder; always for no words.
TEST(OutputWordTableTest, TellsWhetherEveryWordTookTheShortWay) {
  const Table table(&chipLike);
  ASSERT_TABLE_SERVES(table);
  const Table declined(&arithmetic);
  ASSERT_FALSE(declined.usable());
  const auto words = [](std::uint32_t count, std::uint32_t other) {
    std::vector<std::uint64_t> made;
    for (std::uint32_t k = 0; k < count; ++k) {
      made.push_back(k == other ? std::uint64_t{1} << 20 | (k & 0xFF)
                                : std::uint64_t{0x0000'0009'0000'0000} | k);
    }
    return made;
  };
  constexpr std::uint32_t none = 1000;
  struct Case {
    const char* name;
    std::vector<std::uint64_t> words;
    const Table& table;
    Record (*decode)(std::uint64_t);
    std::uint64_t commonBlank;
    bool allShort;
  };
  const Case cases[] = {
      {"no words", {}, table, &chipLike, 0, true},
      {"300 common words", words(300, none), table, &chipLike, 0, true},
      {"another kind first", words(300, 0), table, &chipLike, 0, false},
      {"another kind in the first block only", words(300, 10), table, &chipLike, 0, false},
      {"another kind last", words(300, 299), table, &chipLike, 0, false},
      {"common words where the short way does not serve", words(300, none), table, &chipLike,
       std::uint64_t{1} << 19, false},
      {"no words where the short way does not serve", {}, table, &chipLike, std::uint64_t{1} << 19, true},
      {"a declined table", words(3, none), declined, &arithmetic, 0, false},
      {"a declined table and no words", {}, declined, &arithmetic, 0, true},
  };
  for (const Case& c : cases) {
    std::vector<Record> out;
    EXPECT_EQ(throughTable(c.words, c.table, out, c.decode, c.commonBlank), c.allShort) << c.name;
    EXPECT_EQ(out.size(), c.words.size()) << c.name;
  }
}

// One 64-byte row per selector value: a 7-bit selector takes 8 KB and the
// flag.
TEST(OutputWordTableTest, HoldsOneCacheLineForEachSelectorValue) {
  EXPECT_EQ(sizeof(Table), 128U * 64U + 8U);
  EXPECT_EQ(sizeof(OutputWordTable<WideRecord, 24, 4>), 16U * 64U + 8U);
}

}  // namespace
}  // namespace util
