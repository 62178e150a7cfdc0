/*
 * Checks the binary encoding that messages carry and the JSON form that object state is loaded
 * from. The binary tests compare exact bytes and read them back through streams, including values
 * at odd offsets and a stream that cannot seek. The JSON tests feed texts to loadStateFromJSON and
 * expect either a full load or an exception that leaves the object as it was. The types in
 * jsontypes exist for them, with their members described through MetaHolder.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ruvex/Serialization.h"
#include "ruvex/json/JsonState.h"
#include "support/Hex.h"
#include "support/ServedTypes.h"

using testsupport::hex;
using testsupport::operator+;
using ruvex::Bytes;

namespace jsontypes {

// The range check on loading uses the underlying u8, not the two named values: 300 is refused as
// outside [0,255].
enum class Level : std::uint8_t { low = 1, high = 2 };

// Integers of every width and the containers they come in.
struct Widths {
  std::uint16_t small = 0;
  std::int64_t wide = 0;
  std::uint64_t widest = 0;
  Level level = Level::low;
  std::optional<std::uint16_t> maybe;
  std::array<std::uint8_t, 2> pair{};
  std::vector<std::vector<std::int16_t>> rows;
  // Comparing every member lets the tests show that a refused text changed nothing.
  bool operator==(const Widths&) const = default;
};

// Fixed arrays of records and of integers beside a list.
struct Point {
  std::uint8_t x = 0;
  bool operator==(const Point&) const = default;
};

struct Shape {
  // corners and sizes have a fixed length that a text must fill, while tags takes whatever number
  // of values it is given.
  std::array<Point, 2> corners{};
  std::array<std::uint8_t, 2> sizes{};
  std::vector<std::uint8_t> tags;
  bool operator==(const Shape&) const = default;
};

}  // namespace jsontypes

template <>
struct ruvex::MetaHolder<jsontypes::Point> {
  static constexpr auto members = std::make_tuple(member("x", &jsontypes::Point::x));
};

template <>
struct ruvex::MetaHolder<jsontypes::Shape> {
  using S = jsontypes::Shape;
  static constexpr auto members =
      std::make_tuple(member("corners", &S::corners), member("sizes", &S::sizes), member("tags", &S::tags));
};

template <>
struct ruvex::MetaHolder<jsontypes::Widths> {
  using W = jsontypes::Widths;
  // These names are the JSON keys, and the range errors quote them, so renaming one changes both.
  static constexpr auto members =
      std::make_tuple(member("small", &W::small), member("wide", &W::wide), member("widest", &W::widest),
                      member("level", &W::level), member("maybe", &W::maybe), member("pair", &W::pair),
                      member("rows", &W::rows));
};

namespace {

TEST(SerializeToBuffer, TupleOfReferencesEncodesLikeSeparateValues) {
  std::uint32_t a = 1;
  std::uint32_t b = 2;
  const Bytes expected = hex("01 00 00 00 02 00 00 00");
  // A tuple adds neither a count nor a prefix: lvalue references, rvalue references and separate
  // arguments all give the same eight bytes.
  EXPECT_EQ(ruvex::serializeToBuffer(std::forward_as_tuple(a, b)), expected);
  EXPECT_EQ(ruvex::serializeToBuffer(std::tuple<std::uint32_t&&, std::uint32_t&&>(std::move(a), std::move(b))),
            expected);
  EXPECT_EQ(ruvex::serializeToBuffer(a, b), expected);
  EXPECT_TRUE(ruvex::serializeToBuffer().empty());
}

TEST(SerializeToBuffer, ReadsButNeverMovesFromItsArguments) {
  std::string text = "kept";
  // std::move is a cast, and the encoder must read through it without taking the text over.
  const auto bytes = ruvex::serializeToBuffer(std::move(text));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(bytes, hex("04 00 00 00 00 00 00 00") + testsupport::ascii("kept"));
}

TEST(DeserializeElement, ConsecutiveCallsReadConsecutiveValues) {
  const std::string uuidText = "00000000-0000-0000-0000-000000000005";
  const std::vector<double> result{0.5, 1.5};
  // Three values stand back to back: a string, a list and one spare byte. Each read has to stop
  // exactly at its own end, or the next would start in the wrong place.
  std::stringstream stream = ruvex::sstreamFromBuffer(ruvex::serializeToBuffer(uuidText, result) + hex("ee"));
  EXPECT_EQ(ruvex::deserializeElement<std::string>(stream), uuidText);
  EXPECT_EQ(ruvex::deserializeElement<std::vector<double>>(stream), result);
  EXPECT_EQ(ruvex::deserializeElement<std::uint8_t>(stream), 0xee) << "leftover bytes stay for the next reader";
}

TEST(DeserializeElement, OneElementTupleReadsLikeItsElement) {
  std::stringstream stream = ruvex::sstreamFromBuffer(hex("2a 00 00 00"));
  EXPECT_EQ(std::get<0>(ruvex::deserializeElement<std::tuple<int>>(stream)), 42);
}

TEST(SstreamFromBuffer, EmptyBufferGivesEmptyStream) {
  std::stringstream stream = ruvex::sstreamFromBuffer({});
  try {
    ruvex::deserializeElement<std::uint32_t>(stream);
    FAIL();
  } catch (const cereal::Exception& error) {
    // The error counts bytes: a u32 needs four and the empty stream gave none.
    EXPECT_STREQ(error.what(), "Failed to read 4 bytes from input stream! Read 0");
  }
}

TEST(AppendArgsToBuffer, AppendsBehindExistingBytes) {
  Bytes buffer(10, 0xab);
  // The ten old bytes must stay in front. Then come 02 01 for the u16, an eight-byte length of 1
  // and 61 for the letter.
  ruvex::appendArgsToBuffer(buffer, std::uint16_t{0x0102}, std::string("a"));
  EXPECT_EQ(buffer, Bytes(10, 0xab) + hex("02 01 01 00 00 00 00 00 00 00 61"));
  Bytes empty;
  ruvex::appendArgsToBuffer(empty, 3.5f);
  EXPECT_EQ(empty, ruvex::serializeToBuffer(3.5f));
}

// A stream that can neither seek nor tell its length.
class ForwardOnlyBuffer : public std::streambuf {
 public:
  explicit ForwardOnlyBuffer(Bytes bytes) : bytes_(std::move(bytes)) {
    // The read pointers go into the member, not the parameter, which has been moved from. With no
    // seek or refill overridden, a reader can only go forward to the end of these bytes.
    auto* data = reinterpret_cast<char*>(bytes_.data());
    setg(data, data, data + bytes_.size());
  }

 private:
  Bytes bytes_;
};

TEST(DeserializeElement, BlocksDecodeAtAnyAlignmentAndFromAnyStream) {
  const std::vector<double> values{1.5, -2.25, 1e300};
  // The leading u8 and the list's eight-byte length put the first double at offset 9, which is no
  // multiple of eight, so the bytes cannot be read in place as aligned doubles.
  const Bytes encoded = ruvex::serializeToBuffer(std::uint8_t{1}, values, std::string("tail"));
  std::stringstream memory = ruvex::sstreamFromBuffer(encoded);
  EXPECT_EQ(ruvex::deserializeElement<std::uint8_t>(memory), 1);
  EXPECT_EQ(ruvex::deserializeElement<std::vector<double>>(memory), values) << "elements at an odd offset";
  EXPECT_EQ(ruvex::deserializeElement<std::string>(memory), "tail");

  ForwardOnlyBuffer buffer(encoded);
  std::istream forwardOnly(&buffer);
  // The same bytes, written as separate arguments, are read here as one tuple, since both have the
  // same layout.
  const auto decoded = ruvex::deserializeElement<std::tuple<std::uint8_t, std::vector<double>, std::string>>(forwardOnly);
  EXPECT_EQ(std::get<1>(decoded), values);
  EXPECT_EQ(std::get<2>(decoded), "tail");
}

// Every kind of value that travels as an argument, result or member comes
// back equal from its encoding.
template <class T>
class RoundTrip : public ::testing::Test {};

// Declared without a body: each type in RoundTripTypes needs a specialisation below, and a missing
// one fails at link time. The compiler tells the specialisations apart by their return type.
template <class T>
std::vector<T> samples();

template <>
std::vector<std::uint64_t> samples() { return {0, 1, ~0ul}; }
template <>
std::vector<std::int16_t> samples() { return {0, -1, 32767, -32768}; }
template <>
std::vector<float> samples() { return {0.0f, -1.25f, 3.4e38f}; }
// The last sample holds a zero byte, so its length is given explicitly; built from the literal
// alone, it would end there and be empty.
template <>
std::vector<std::string> samples() { return {"", "uuid", std::string(300, 'x'), std::string("\0\1", 2)}; }
// An absent value and a present 0 must stay distinct.
template <>
std::vector<std::optional<unsigned short>> samples() { return {std::nullopt, 0, 65535}; }
template <>
std::vector<std::vector<unsigned char>> samples() { return {{}, {0, 255}, Bytes(5000, 7)}; }
// Covers a list without rows and an empty row between filled ones, so each inner length has to be
// kept.
template <>
std::vector<std::vector<std::vector<short>>> samples() { return {{}, {{}}, {{1, -2}, {}, {3}}}; }
template <>
std::vector<std::vector<std::tuple<unsigned long, std::string, std::string>>> samples() {
  return {{}, {{1, "a", ""}, {2, "", "b"}}};
}
template <>
std::vector<std::array<unsigned int, 256>> samples() {
  // Multiplying by 7919 makes the entries distinct and reaches 2019345 at index 255, so a swapped
  // entry or a lost higher byte would show.
  std::array<unsigned int, 256> values{};
  for (unsigned i = 0; i < values.size(); ++i) values[i] = i * 7919u;
  return {values};
}
template <>
std::vector<std::array<bool, 4>> samples() { return {{true, false, true, true}}; }

using RoundTripTypes =
    ::testing::Types<std::uint64_t, std::int16_t, float, std::string, std::optional<unsigned short>,
                     std::vector<unsigned char>, std::vector<std::vector<short>>,
                     std::vector<std::tuple<unsigned long, std::string, std::string>>, std::array<unsigned int, 256>,
                     std::array<bool, 4>>;
TYPED_TEST_SUITE(RoundTrip, RoundTripTypes);

TYPED_TEST(RoundTrip, DecodeOfEncodeIsIdentity) {
  for (const TypeParam& value : samples<TypeParam>()) {
    std::stringstream stream = ruvex::sstreamFromBuffer(ruvex::serializeToBuffer(value));
    EXPECT_EQ(ruvex::deserializeElement<TypeParam>(stream), value);
  }
}

// Found by fuzzing: the JSON parser exhausted the stack on deep nesting, read
// outside its table of powers of ten on a number of a few hundred digits and
// misbehaved on a long run of zeros. Such texts are refused before parsing.
TEST(LoadStateFromJSON, RefusesTextsTheParserCannotReadWithoutChangingTheObject) {
  struct Case {
    std::string weights;
    std::string error;
  };
  // The limits count characters, not value. Thirty zeros behind the point are refused though the
  // number is 0, and 000005 has six exponent digits though it means 5. The sign is no digit: the
  // fourth case exceeds 23 with its 24 nines alone.
  const std::vector<Case> cases = {
      {std::string(200000, '[') + std::string(200000, ']'), "JSON text nests deeper than 512 levels"},
      {"[0." + std::string(400, '0') + "1]", "JSON number has more than 23 digits"},
      {"[0." + std::string(30, '0') + "]", "JSON number has more than 23 digits"},
      {"[-" + std::string(24, '9') + "]", "JSON number has more than 23 digits"},
      {"[1e-000005]", "JSON number has more than 5 exponent digits"},
  };
  // Every member differs from the text below. gain and label come before weights there, so a load
  // that wrote them before meeting the bad part would fail the comparison.
  const testtypes::Settings before{7, "kept", {0.5}};
  for (const auto& c : cases) {
    testtypes::Settings settings = before;
    const std::string text = R"({"value0": {"gain": 1, "label": "x", "weights": )" + c.weights + "}}";
    try {
      ruvex::loadStateFromJSON(settings, text);
      // Cuts the text short, since the nested case is over 400000 characters long.
      ADD_FAILURE() << "accepted: " << text.substr(0, 80);
    } catch (const cereal::Exception& error) {
      EXPECT_EQ(error.what(), c.error);
    }
    EXPECT_EQ(settings, before);
  }
}

TEST(LoadStateFromJSON, AcceptsTheLongestNumbersThatWritersProduceAndBracketsInStrings) {
  testtypes::Settings settings;
  // A thousand brackets would exceed the 512 levels if those inside strings counted. The escaped
  // quote checks that the scan does not end the string early and take the brace behind it for
  // nesting.
  const std::string label = std::string(1000, '[') + "\\\"{";
  // The first weight has 22 digits, just under the limit of 23. The second needs three exponent
  // digits, and the third is the largest u64.
  ruvex::loadStateFromJSON(settings, R"({"value0": {"gain": -2147483648, "label": ")" + label +
                                         R"(", "weights": [0.000001234567890123456, -1.2345678901234567e-308, )"
                                         R"(18446744073709551615]}})");
  // The smallest int is written as a subtraction because 2147483648 by itself does not fit an int.
  EXPECT_EQ(settings, (testtypes::Settings{-2147483647 - 1, std::string(1000, '[') + "\"{",
                                           {0.000001234567890123456, -1.2345678901234567e-308, 18446744073709551615.0}}));
}

TEST(LoadStateFromJSON, IntegersOfEveryWidthAndContainerAreCheckedByTheirKey) {
  const jsontypes::Widths filled{7, -5, 18446744073709551615ull, jsontypes::Level::high, 9, {1, 2}, {{-1}, {2, 3}}};
  jsontypes::Widths back;
  ruvex::loadStateFromJSON(back, ruvex::saveStateToJSON(filled));
  EXPECT_EQ(back, filled);

  // The text of a Widths whose member `key` holds `value`, the others zero.
  const auto with = [](const std::string& key, const std::string& value) {
    // Each entry is a text that loads by itself, so a refusal can only be due to the replaced
    // value. level gets 1, its lowest named value, and maybe uses the object form of an absent
    // optional.
    const std::vector<std::pair<std::string, std::string>> members{
        {"small", "0"}, {"wide", "0"},       {"widest", "0"}, {"level", "1"},
        {"maybe", R"({"nullopt": true})"}, {"pair", "[0, 0]"}, {"rows", "[]"}};
    std::string text;
    for (const auto& [name, zero] : members) {
      text += (text.empty() ? "" : ", ") + ('"' + name + "\": ") + (name == key ? value : zero);
    }
    return "{\"value0\": {" + text + "}}";
  };
  struct Case {
    std::string key;
    std::string value;
    std::string error;
  };
  // There are two kinds of refusal. An integer outside the member's range gives an error with its
  // key and range, while a value that is no integer, such as 1.5 or a string, fails in rapidjson's
  // own check. Elements are named by their zero-based path: in [[1], [40000]] the bad one is
  // rows[1][0].
  const std::vector<Case> cases{
      {"small", "70000", "JSON value 70000 of \"small\" is outside [0,65535]"},
      {"small", "-1", "JSON value -1 of \"small\" is outside [0,65535]"},
      {"small", "\"1\"", "rapidjson internal assertion failure: data_.f.flags & kUintFlag"},
      {"wide", "9223372036854775808", "JSON value 9223372036854775808 of \"wide\" is outside "
                                      "[-9223372036854775808,9223372036854775807]"},
      {"wide", "1.5", "rapidjson internal assertion failure: data_.f.flags & kInt64Flag"},
      {"widest", "-1", "JSON value -1 of \"widest\" is outside [0,18446744073709551615]"},
      {"widest", "true", "rapidjson internal assertion failure: data_.f.flags & kUint64Flag"},
      {"level", "300", "JSON value 300 of \"level\" is outside [0,255]"},
      {"maybe", R"({"nullopt": false, "data": 65536})", "JSON value 65536 of \"maybe\" is outside [0,65535]"},
      {"pair", "[1, 256]", "JSON value 256 of \"pair[1]\" is outside [0,255]"},
      {"rows", "[[1], [40000]]", "JSON value 40000 of \"rows[1][0]\" is outside [-32768,32767]"},
      {"rows", "[[1], [\"a\"]]", "rapidjson internal assertion failure: data_.f.flags & kIntFlag"},
  };
  for (const auto& c : cases) {
    jsontypes::Widths target = filled;
    const std::string text = with(c.key, c.value);
    try {
      ruvex::loadStateFromJSON(target, text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const cereal::Exception& error) {
      EXPECT_EQ(error.what(), c.error) << text;
    }
    EXPECT_EQ(target, filled) << text;
  }
  jsontypes::Widths target;
  // 65535 is the upper edge of the range, one below the 65536 refused above.
  ruvex::loadStateFromJSON(target, with("maybe", R"({"nullopt": false, "data": 65535})"));
  EXPECT_EQ(target.maybe, std::optional<std::uint16_t>(65535));
}

TEST(LoadStateFromJSON, FixedArraysReadTheirFirstValuesAndAnEmptyNodeIsRefusedAsAnEmptyRoot) {
  const jsontypes::Shape filled{{jsontypes::Point{1}, jsontypes::Point{2}}, {3, 4}, {5}};
  jsontypes::Shape back;
  // An object may stand for a fixed array: its values are taken in order and its keys ignored. The
  // third corner and the third size are beyond the arrays' two places and are left unread.
  ruvex::loadStateFromJSON(back, R"({"value0": {"corners": {"a": {"x": 1}, "b": {"x": 2}, "c": {"x": 9}},
                                                "sizes": [3, 4, 7], "tags": [5]}})");
  EXPECT_EQ(back, filled);
  // The same with the forms swapped: corners as a list, sizes as an object.
  ruvex::loadStateFromJSON(back, R"({"value0": {"corners": [{"x": 1}, {"x": 2}], "sizes": {"p": 3, "q": 4},
                                                "tags": []}})");
  EXPECT_EQ(back.tags, std::vector<std::uint8_t>{}) << "an empty list is a list of nothing";

  struct Case {
    const char* corners;
    const char* sizes;
    std::string error;
  };
  const std::string empty = "JSONInputArchive internal error: null or empty iterator to object or array!";
  // A fixed array can fail in two ways. An empty list or object is refused on entering it, and one
  // with a single value fails when the second is asked for.
  const std::vector<Case> cases{
      {"[]", "[3, 4]", empty},
      {"{}", "[3, 4]", empty},
      {R"([{"x": 1}, {"x": 2}])", "[]", empty},
      {R"([{"x": 1}, {"x": 2}])", "{ }", empty},
      {R"([{"x": 1}])", "[3, 4]", "No more objects in input"},
      {R"([{"x": 1}, {"x": 2}])", "[3]", "No more objects in input"},
  };
  for (const auto& c : cases) {
    jsontypes::Shape target = filled;
    // tags holds 1 here and 5 in the filled shape, so a load that carried on past the error would
    // show in the comparison.
    const std::string text = std::string(R"({"value0": {"corners": )") + c.corners + R"(, "sizes": )" +
                             c.sizes + R"(, "tags": [1]}})";
    try {
      ruvex::loadStateFromJSON(target, text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const cereal::Exception& error) {
      EXPECT_EQ(error.what(), c.error) << text;
    }
    EXPECT_EQ(target, filled) << text;
  }
}

}  // namespace
