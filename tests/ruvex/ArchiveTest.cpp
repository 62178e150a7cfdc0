/*
 * Pins the exact bytes that ruvex serialization produces and the exact texts with which decoding
 * and writing fail. The encoding tests compare against literal hex and, for most values, decode
 * that same hex again, so a mistake made alike in writing and reading still shows. The decoding
 * tests feed short or contradictory input and compare the exception text, above all for counts
 * that promise more than the stream holds. Other tests cover several archives sharing one stream
 * and the stream's state after a failure.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "ruvex/Serialization.h"
#include "support/Hex.h"

using testsupport::hex;
using testsupport::operator+;
using ruvex::Bytes;

namespace {

// The underlying type sets the encoded width: Narrow takes one byte, Wide below takes four.
enum class Narrow : unsigned char { a = 1, b = 7 };
enum class Wide : int { x = -2 };

// Declares its members in memory in one order and reflects them in another.
struct Reordered {
  std::uint8_t flag = 0;
  std::uint16_t value = 0;
  std::string label;
};

}  // namespace

template <>
struct ruvex::MetaHolder<Reordered> {
  // This tuple's order is the wire order. Swapping two entries changes the format even though the
  // struct stays the same.
  static constexpr auto members = std::make_tuple(member("label", &Reordered::label),
                                                  member("value", &Reordered::value),
                                                  member("flag", &Reordered::flag));
};

namespace {

// Checks both directions against the same literal bytes. T needs operator==, which Reordered
// lacks, so its test compares the members one by one.
template <class T>
void expectEncoding(const T& value, const Bytes& expected) {
  EXPECT_EQ(ruvex::serializeToBuffer(value), expected);
  std::stringstream stream = ruvex::sstreamFromBuffer(expected);
  EXPECT_EQ(ruvex::deserializeElement<T>(stream), value);
  // Reading too little would leave bytes that the next value on the stream would take for its own.
  EXPECT_EQ(stream.tellg(), static_cast<std::streamoff>(expected.size())) << "reads exactly its bytes";
}

TEST(ArchiveEncoding, ScalarsAreLittleEndianWithTheirExactWidth) {
  expectEncoding(1u, hex("01 00 00 00"));
  expectEncoding(true, hex("01"));
  expectEncoding(false, hex("00"));
  expectEncoding('A', hex("41"));
  // -2 in 16 bits is 0xfffe, so the low byte fe comes first.
  expectEncoding(static_cast<short>(-2), hex("fe ff"));
  // The eight expected bytes hold only where unsigned long is 64 bits wide.
  expectEncoding(0x0102030405060708ul, hex("08 07 06 05 04 03 02 01"));
  // 1.0f has the bit pattern 0x3f800000; floating-point values are reversed bytewise just like
  // integers.
  expectEncoding(1.0f, hex("00 00 80 3f"));
  expectEncoding(-2.0, hex("00 00 00 00 00 00 00 c0"));
  expectEncoding(Narrow::b, hex("07"));
  expectEncoding(Wide::x, hex("fe ff ff ff"));
}

TEST(ArchiveEncoding, ContainersCarryA64BitCount) {
  expectEncoding(std::string("abc"), hex("03 00 00 00 00 00 00 00 61 62 63"));
  expectEncoding(std::string(), hex("00 00 00 00 00 00 00 00"));
  expectEncoding(std::vector<int>{}, hex("00 00 00 00 00 00 00 00"));
  expectEncoding(std::vector<double>{1.0, -2.0},
                 hex("02 00 00 00 00 00 00 00 00 00 00 00 00 00 f0 3f 00 00 00 00 00 00 00 c0"));
  // Each bool takes a whole byte, although std::vector<bool> usually packs them in memory.
  expectEncoding(std::vector<bool>{true, false, true}, hex("03 00 00 00 00 00 00 00 01 00 01"));
  // The outer count 2 is followed by each inner vector with its own count: 1 and the short 01 00,
  // then 0 and nothing, 26 bytes in all.
  expectEncoding(std::vector<std::vector<short>>{{1}, {}},
                 hex("02 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00"));
  // The map iterates by key, so key 1 is written first although the initializer names 2 first.
  expectEncoding(std::map<std::uint8_t, std::uint16_t>{{2, 3}, {1, 4}},
                 hex("02 00 00 00 00 00 00 00 01 04 00 02 03 00"));
  expectEncoding(std::set<std::uint8_t>{9, 4}, hex("02 00 00 00 00 00 00 00 04 09"));
}

// The size is part of the type, so both sides know it already. Elements of varying length, such as
// the strings below, still carry their own counts.
TEST(ArchiveEncoding, FixedSizeValuesCarryNoCount) {
  expectEncoding(std::array<std::uint16_t, 2>{1, 2}, hex("01 00 02 00"));
  expectEncoding(std::array<std::string, 2>{"a", ""}, hex("01 00 00 00 00 00 00 00 61 00 00 00 00 00 00 00 00"));
  expectEncoding(std::pair<std::uint8_t, std::uint32_t>{5, 6}, hex("05 06 00 00 00"));
  expectEncoding(std::tuple<std::uint8_t, std::string>{1, "z"}, hex("01 01 00 00 00 00 00 00 00 7a"));
  EXPECT_TRUE(ruvex::serializeToBuffer(std::tuple<>{}).empty());
}

// The flag says "is empty", not "has value": 00 announces a value and 01 ends the encoding.
TEST(ArchiveEncoding, OptionalFlagIsOneWhenEmpty) {
  expectEncoding(std::optional<unsigned short>{}, hex("01"));
  expectEncoding(std::optional<unsigned short>{5}, hex("00 05 00"));
}

// The index comes first and selects the type that the following bytes are decoded as.
TEST(ArchiveEncoding, VariantIndexIsSigned32Bit) {
  using V = std::variant<std::uint8_t, std::string>;
  expectEncoding(V{std::uint8_t{3}}, hex("00 00 00 00 03"));
  expectEncoding(V{std::string("q")}, hex("01 00 00 00 01 00 00 00 00 00 00 00 71"));
}

TEST(ArchiveEncoding, ReflectedRecordFollowsReflectionOrderNotMemoryOrder) {
  // Aggregate initialization follows the memory order: flag 1, value 0x0203, label "x".
  const Reordered record{1, 0x0203, "x"};
  // The label comes first with its 8-byte count, then the value as 03 02, then the flag: 12 bytes.
  const Bytes expected = hex("01 00 00 00 00 00 00 00 78  03 02  01");
  EXPECT_EQ(ruvex::serializeToBuffer(record), expected);
  std::stringstream stream = ruvex::sstreamFromBuffer(expected);
  const auto back = ruvex::deserializeElement<Reordered>(stream);
  EXPECT_EQ(back.flag, 1);
  EXPECT_EQ(back.value, 0x0203);
  EXPECT_EQ(back.label, "x");
}

TEST(ArchiveDecoding, AnyNonZeroByteIsTrueAndAnyNonZeroFlagIsEmpty) {
  std::stringstream boolStream = ruvex::sstreamFromBuffer(hex("02"));
  EXPECT_TRUE(ruvex::deserializeElement<bool>(boolStream));
  // With the flag 02 the optional is empty, so the 05 00 behind it is not taken as its value.
  std::stringstream optionalStream = ruvex::sstreamFromBuffer(hex("02 05 00"));
  EXPECT_FALSE(ruvex::deserializeElement<std::optional<unsigned short>>(optionalStream).has_value());
}

TEST(ArchiveComposition, ArchivesOnOneStreamContinueWhereTheLastStopped) {
  std::stringstream stream;
  {
    // Creating and destroying an archive must leave no byte behind, or a value written by several
    // archives would have stray bytes between its parts.
    cereal::ComposablePortableBinaryOutputArchive nothing(stream);
  }
  EXPECT_TRUE(stream.str().empty()) << "no preamble";
  {
    cereal::ComposablePortableBinaryOutputArchive first(stream);
    first(std::uint32_t{7});
  }
  {
    cereal::ComposablePortableBinaryOutputArchive second(stream);
    second(std::string("hi"));
  }
  // The number takes 4 bytes, the string's count 8 and its text 2.
  EXPECT_EQ(stream.str().size(), 4u + 8u + 2u);
  std::uint32_t number = 0;
  std::string text;
  {
    cereal::ComposablePortableBinaryInputArchive first(stream);
    first(number);
  }
  {
    cereal::ComposablePortableBinaryInputArchive second(stream);
    second(text);
  }
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(text, "hi");
}

struct DecodeFailure {
  const char* what;
  Bytes input;
  std::string message;
};

// Only cereal::Exception is turned into text. Anything else, such as std::bad_alloc from a huge
// count, escapes and fails the test.
template <class T>
std::string decodeError(const Bytes& input) {
  std::stringstream stream = ruvex::sstreamFromBuffer(input);
  try {
    ruvex::deserializeElement<T>(stream);
  } catch (const cereal::Exception& error) {
    return error.what();
  }
  return "no error";
}

TEST(ArchiveDecoding, FailuresCarryTheArchiveTexts) {
  using V = std::variant<std::uint8_t, std::string>;
  EXPECT_EQ(decodeError<std::string>(hex("05 00 00 00 00 00 00 00 61 62 63")),
            "Failed to read 5 bytes from input stream! Read 3");
  EXPECT_EQ(decodeError<double>({}), "Failed to read 8 bytes from input stream! Read 0");
  // The three doubles are asked for as one block, hence 3 * 8 = 24 bytes and not a failure at the
  // second element.
  EXPECT_EQ(decodeError<std::vector<double>>(hex("03 00 00 00 00 00 00 00") + Bytes(10, 0)),
            "Failed to read 24 bytes from input stream! Read 10");
  // Here the count itself is cut off, so the 8 bytes named are those of the count.
  EXPECT_EQ(decodeError<std::string>(hex("05 00 00")), "Failed to read 8 bytes from input stream! Read 3");
  // With two alternatives the valid indexes are 0 and 1, so 2 is the first one refused.
  EXPECT_EQ(decodeError<V>(hex("02 00 00 00")), "Invalid 'index' selector when deserializing std::variant");
  // As a signed number this index is -1. It fails with a different text than an index that is too
  // large.
  EXPECT_EQ(decodeError<V>(hex("ff ff ff ff")), "Error traversing variant during load");
}

TEST(ArchiveDecoding, HugeCountsFailBeforeAnythingIsAllocated) {
  // 20 bytes that claim 2^60 elements: refused at once, no allocation attempt.
  const Bytes input = hex("00 00 00 00 00 00 00 10") + Bytes(12, 0);
  // 2^60 elements of 8 bytes make 2^63 bytes, which still fits an unsigned 64-bit number.
  EXPECT_EQ(decodeError<std::vector<double>>(input), "Failed to read 9223372036854775808 bytes from input stream! Read 12");
  // Here count times 8 would overflow 64 bits, so the text names elements and their size instead
  // of a byte total that would have wrapped around.
  EXPECT_EQ(decodeError<std::vector<double>>(hex("ff ff ff ff ff ff ff ff")),
            "Failed to read 18446744073709551615 elements of 8 bytes from input stream! Read 0");
  EXPECT_EQ(decodeError<std::vector<std::string>>(input),
            "Failed to read 9223372036854775808 bytes from input stream! Read 12")
      << "every string takes at least its 8-byte count";
  // The figure is 2^60, the bare count: a map is held to one byte per entry here, not to the 8
  // bytes its two ints take.
  EXPECT_EQ((decodeError<std::map<int, int>>(input)), "Failed to read 1152921504606846976 bytes from input stream! Read 12");
  EXPECT_EQ(decodeError<std::vector<bool>>(input), "Failed to read 1152921504606846976 bytes from input stream! Read 12");
}

TEST(ArchiveDecoding, CountsOfRecordsAreCheckedAgainstTheirMinimumSize) {
  // Three elements claimed, 20 bytes follow: a record of at least 8 + 2 + 1
  // bytes, or a pair of two 4-byte numbers, cannot fit three times.
  const Bytes input = hex("03 00 00 00 00 00 00 00") + Bytes(20, 0);
  // The 33 is 3 * (8 + 2 + 1), where an empty label counts with its 8-byte length alone.
  EXPECT_EQ(decodeError<std::vector<Reordered>>(input), "Failed to read 33 bytes from input stream! Read 20");
  EXPECT_EQ((decodeError<std::vector<std::pair<std::uint32_t, std::uint32_t>>>(input)),
            "Failed to read 24 bytes from input stream! Read 20");
  // The pairs use 12 of the 20 bytes; what is left over is no error.
  EXPECT_EQ((decodeError<std::vector<std::pair<std::uint16_t, std::uint16_t>>>(input)), "no error")
      << "three pairs of 4 bytes fit";
}

// A read from an empty stream throws but sets neither eofbit nor failbit, so a caller learns of
// the failure from the exception and not from the stream.
TEST(ArchiveDecoding, FailureLeavesStreamFlagsAlone) {
  std::stringstream stream;
  EXPECT_THROW(ruvex::deserializeElement<double>(stream), cereal::Exception);
  EXPECT_TRUE(stream.good());
}

// A stream buffer that refuses every byte.
class FullBuffer : public std::streambuf {
 protected:
  // Both ways into the buffer refuse: blocks through xsputn, single characters through overflow.
  std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
  int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(ArchiveEncoding, ShortWriteFailsWithTheCounts) {
  FullBuffer full;
  std::ostream stream(&full);
  cereal::ComposablePortableBinaryOutputArchive archive(stream);
  try {
    archive(std::uint64_t{1});
    FAIL() << "no error";
  } catch (const cereal::Exception& error) {
    EXPECT_STREQ(error.what(), "Failed to write 8 bytes to output stream! Wrote 0");
  }
}

}  // namespace
