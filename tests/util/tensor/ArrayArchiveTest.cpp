/*
 * Pins the saved forms of tensor arrays and the checks made when they are read back. The binary
 * form is a run of 64-bit extents, strides and a count, followed by the values; the JSON form
 * holds the same data under the keys dimensions, offsets and values. Saving is matched against
 * exact bytes or text, and damaged input must raise a cereal::Exception with a given message while
 * the target keeps its old content. A small record with an array member shows that the same checks
 * apply to a nested array.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ruvex/Serialization.h"
#include "ruvex/json/JsonState.h"
#include "support/Hex.h"
#include "util/tensor/ArrayArchive.h"

using testsupport::hex;
using testsupport::operator+;
using util::tensor::Array;
using util::tensor::Extents;

namespace {

using Array2Int8 = Array<signed char, 2>;
using Array1Int16 = Array<short, 1>;
using Array1Bool = Array<bool, 1>;
using Array3Bool = Array<bool, 3>;
using Array4Int8 = Array<signed char, 4>;

// A record with a plain number in front of an array, so that the array starts neither at the first
// byte nor at the JSON root.
struct Layer {
  std::int32_t gain = 1;
  // The 2 is the extent, not a value: the array starts as two zeros, as the JSON text in the last
  // test shows.
  Array1Int16 biases{2};
};

}  // namespace

// The specialization has to stand outside the unnamed namespace, as it belongs to the template in
// ruvex. It must also come before the first use of Layer in an archive.
template <>
struct ruvex::MetaHolder<Layer> {
  // The names become the JSON keys, and the order sets the byte layout: four bytes of gain, then
  // the array. The last test relies on that when it patches a byte by position.
  static constexpr auto members = std::make_tuple(member("gain", &Layer::gain), member("biases", &Layer::biases));
};

namespace {

// Builds a new value from the bytes and lets exceptions through. Tests that need to see what a
// failed read does to an existing object open the archive themselves.
template <class T>
T decode(const ruvex::Bytes& bytes) {
  auto stream = ruvex::sstreamFromBuffer(bytes);
  return ruvex::deserializeElement<T>(stream);
}

// One 64-bit field holding zero, whether it is used as an extent, a stride or a count.
const auto zeros8 = hex("00 00 00 00 00 00 00 00");

TEST(ArrayArchiveTest, BinaryFormIsExtentsStridesCountAndValues) {
  Array1Int16 biases(3);
  biases.values = {1, -2, 3};
  // The three 64-bit fields are the extent 3, the stride 1 and the count 3. The values follow in
  // two bytes each, lowest byte first, so -2 becomes FE FF.
  const auto bytes = hex(
      "03 00 00 00 00 00 00 00"
      "01 00 00 00 00 00 00 00"
      "03 00 00 00 00 00 00 00"
      "01 00 FE FF 03 00");
  EXPECT_EQ(ruvex::serializeToBuffer(biases), bytes);
  EXPECT_EQ(decode<Array1Int16>(bytes), biases);
}

TEST(ArrayArchiveTest, DefaultArrayIsAllZeroBytesAndReadsBack) {
  // Five fields for two dimensions: two extents, two offsets and the count, with no values behind
  // them.
  EXPECT_EQ(ruvex::serializeToBuffer(Array2Int8()), zeros8 + zeros8 + zeros8 + zeros8 + zeros8);
  const auto back = decode<Array2Int8>(zeros8 + zeros8 + zeros8 + zeros8 + zeros8);
  EXPECT_EQ(back.dimensions, (Extents<2>{0, 0}));
  // Computed strides would end in 1 even for zero extents, so a default array does not hold its
  // own strides. Reading must accept this all-zero form nevertheless, or a saved default array
  // could not be loaded.
  EXPECT_EQ(back.offsets, (Extents<2>{0, 0}));
  EXPECT_TRUE(back.values.empty());
}

TEST(ArrayArchiveTest, BoolValuesTakeOneByteEachAndAnyNonZeroByteIsTrue) {
  Array1Bool kill(10);
  kill.values[0] = kill.values[9] = true;
  // std::vector<bool> packs its elements into bits in memory, but the ten values still take ten
  // bytes here, with 01 in the first and last.
  EXPECT_EQ(ruvex::serializeToBuffer(kill),
            hex("0A 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00  0A 00 00 00 00 00 00 00"
                "01 00 00 00 00 00 00 00 00 01"));
  // The value byte 02 stands for true, and the expected vector holds an ordinary true.
  const auto back = decode<Array1Bool>(hex("02 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00"
                                           "02 00 00 00 00 00 00 00  02 00"));
  EXPECT_EQ(back.values, (std::vector<bool>{true, false}));
}

TEST(ArrayArchiveTest, DecodingRefusesArraysWhoseFieldsDisagree) {
  struct Case {
    const char* what;
    ruvex::Bytes bytes;
    std::string error;
  };
  const auto head = hex("02 00 00 00 00 00 00 00  03 00 00 00 00 00 00 00");  // extents (2, 3)
  // The strides that belong to extents (2, 3): one row is three values long, and neighbours in a
  // row are one apart.
  const auto strides = hex("03 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00");
  // Each case breaks one agreement between the fields. In the last, 2^32 times 2^32 is 2^64, which
  // wraps to 0 in 64 bits and would match the count of 0 that follows. Its strides are wrong as
  // well, but the message must name the extents, so the product is judged first.
  const std::vector<Case> cases{
      {"five values for six", head + strides + hex("05 00 00 00 00 00 00 00  01 02 03 04 05"),
       "Tensor array is inconsistent: dimensions [2][3] call for 6 values, but it holds 5."},
      {"offsets that are not the strides",
       head + hex("01 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00") +
           hex("06 00 00 00 00 00 00 00  01 02 03 04 05 06"),
       "Tensor array is inconsistent: offsets [1][1] are not the strides [3][1] of dimensions [2][3]."},
      {"extents whose product wraps to zero",
       hex("00 00 00 00 01 00 00 00  00 00 00 00 01 00 00 00") + strides + zeros8,
       "Tensor array is inconsistent: dimensions [4294967296][4294967296] call for more values than 64 bits can "
       "count."},
  };
  for (const auto& c : cases) {
    // One element of value 7 in a 1 by 1 array, unlike anything in the cases, so a partial read
    // would show in the comparison after the catch.
    Array2Int8 target(7, 1, 1);
    auto stream = ruvex::sstreamFromBuffer(c.bytes);
    cereal::ComposablePortableBinaryInputArchive archive(stream);
    try {
      archive(target);
      ADD_FAILURE() << c.what << " accepted";
    } catch (const cereal::Exception& error) {
      EXPECT_EQ(error.what(), c.error) << c.what;
    }
    EXPECT_EQ(target, Array2Int8(7, 1, 1)) << c.what;
  }
}

TEST(ArrayArchiveTest, DecodingRefusesCountsBeyondTheBytesLeft) {
  // One extent, one stride, then a count of 2^63-1 with a single byte left behind it. The refusal
  // must be a cereal::Exception, not a failed allocation of that size.
  const auto bytes = hex("01 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00  FF FF FF FF FF FF FF 7F  01");
  EXPECT_THROW(decode<Array1Int16>(bytes), cereal::Exception);
  EXPECT_THROW(decode<Array1Bool>(bytes), cereal::Exception);
  // The input ends after four bytes, in the middle of the first extent.
  EXPECT_THROW(decode<Array2Int8>(hex("02 00 00 00")), cereal::Exception);
}

TEST(ArrayArchiveTest, BinaryRoundTripKeepsGeneratedArrays) {
  // The fixed seed repeats the same arrays on each run, so a failure can be reproduced.
  std::mt19937 random(11);
  // Zero is included, so some rounds save arrays without any values.
  std::uniform_int_distribution<int> extent(0, 5);
  std::bernoulli_distribution bit(0.3);
  for (int round = 0; round < 100; ++round) {
    Array3Bool mask(extent(random), extent(random), extent(random));
    // Elements of std::vector<bool> are reached through temporary proxy objects, which a plain
    // auto& cannot bind to; auto&& can, and the assignment still reaches the vector.
    for (auto&& v : mask.values) v = bit(random);
    const auto back = decode<Array3Bool>(ruvex::serializeToBuffer(mask));
    EXPECT_EQ(back, mask);
    // Compared on its own because equality of arrays leaves offsets out.
    EXPECT_EQ(back.offsets, mask.offsets);
  }
}

TEST(ArrayArchiveTest, JsonTextOfADefaultArray) {
  EXPECT_EQ(ruvex::saveStateToJSON(Array1Int16()),
            "{\n"
            "    \"value0\": {\n"
            "        \"dimensions\": {\n"
            "            \"value0\": 0\n"
            "        },\n"
            "        \"offsets\": {\n"
            "            \"value0\": 0\n"
            "        },\n"
            "        \"values\": []\n"
            "    }\n"
            "}");
}

TEST(ArrayArchiveTest, JsonTextOfAFilledArrayAndItsRoundTrip) {
  // Two rows of three give the extents 2 and 3 and the strides 3 and 1, and the values are stored
  // row after row.
  const auto array = util::tensor::arrayFromVector<signed char, 2>({{1, 2, 3}, {4, 5, 6}});
  const std::string text =
      "{\n"
      "    \"value0\": {\n"
      "        \"dimensions\": {\n"
      "            \"value0\": 2,\n"
      "            \"value1\": 3\n"
      "        },\n"
      "        \"offsets\": {\n"
      "            \"value0\": 3,\n"
      "            \"value1\": 1\n"
      "        },\n"
      "        \"values\": [\n"
      "            1,\n"
      "            2,\n"
      "            3,\n"
      "            4,\n"
      "            5,\n"
      "            6\n"
      "        ]\n"
      "    }\n"
      "}";
  EXPECT_EQ(ruvex::saveStateToJSON(array), text);
  Array2Int8 back;
  ruvex::loadStateFromJSON(back, text);
  EXPECT_EQ(back, array);
  EXPECT_EQ(back.offsets, array.offsets);
}

TEST(ArrayArchiveTest, JsonLoadFindsMembersByKeyUnderAnyRootName) {
  Array3Bool back;
  // Members are found by key, so values may come first. The entries inside offsets and dimensions
  // go by position instead: their names do not matter, and the surplus d is ignored. For extents
  // (1, 1, 2) the strides are 2, 2 and 1, which is what a, b and c supply.
  ruvex::loadStateFromJSON(back, R"({"state": {"values": [true, false], "offsets": {"a": 2, "b": 2, "c": 1, "d": 9},
                                     "dimensions": {"x": 1, "y": 1, "z": 2}}})");
  EXPECT_EQ(back.dimensions, (Extents<3>{1, 1, 2}));
  EXPECT_EQ(back.values, (std::vector<bool>{true, false}));
}

TEST(ArrayArchiveTest, JsonLoadRefusesBadDocumentsAndKeepsTheTarget) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // empty: only the exception type is pinned
  };
  // The consistent part shared by several cases, so that each of them fails because of its values
  // or the lack of them.
  const std::string dims = R"("dimensions": {"value0": 2, "value1": 3}, "offsets": {"value0": 3, "value1": 1})";
  // The limits are tested before the kind: -200.5 is refused as outside [-128,127], while 6.5 lies
  // inside and gets the reader's assertion text. Positions in messages count from 0, so values[5]
  // is the sixth value. The number is reported as written, as with -5000000000, and not after
  // being cut to a narrower type.
  const std::vector<Case> cases{
      {"five values for six", "{\"value0\": {" + dims + R"(, "values": [1, 2, 3, 4, 5]}})",
       "Tensor array is inconsistent: dimensions [2][3] call for 6 values, but it holds 5."},
      {"a value too wide for eight bits", "{\"value0\": {" + dims + R"(, "values": [1, 2, 3, 4, 5, 200]}})",
       "JSON value 200 of \"values[5]\" is outside [-128,127]"},
      {"a value far outside 32 bits", "{\"value0\": {" + dims + R"(, "values": [1, 2, 3, 4, 5, -5000000000]}})",
       "JSON value -5000000000 of \"values[5]\" is outside [-128,127]"},
      {"a missing member", "{\"value0\": {" + dims + "}}",
       "JSON Parsing failed - provided NVP (values) not found"},
      {"too few extents", R"({"value0": {"dimensions": {"value0": 2}, "offsets": {"value0": 3, "value1": 1},
                                          "values": []}})",
       "No more objects in input"},
      {"empty extents",
       R"({"value0": {"dimensions": {}, "offsets": {"value0": 3, "value1": 1}, "values": []}})",
       "JSONInputArchive internal error: null or empty iterator to object or array!"},
      {"an empty list of strides",
       R"({"value0": {"dimensions": {"value0": 2, "value1": 3}, "offsets": [], "values": []}})",
       "JSONInputArchive internal error: null or empty iterator to object or array!"},
      {"an empty root object", "{}",
       "JSONInputArchive internal error: null or empty iterator to object or array!"},
      {"an empty root array", " [ ]\n",
       "JSONInputArchive internal error: null or empty iterator to object or array!"},
      {"a float value", "{\"value0\": {" + dims + R"(, "values": [1, 2, 3, 4, 5, 6.5]}})",
       "rapidjson internal assertion failure: data_.f.flags & kIntFlag"},
      {"a string value", "{\"value0\": {" + dims + R"(, "values": [1, 2, 3, 4, 5, "6"]}})",
       "rapidjson internal assertion failure: data_.f.flags & kIntFlag"},
      {"a fraction beyond eight bits", "{\"value0\": {" + dims + R"(, "values": [1, 2, 3, 4, 5, -200.5]}})",
       "JSON value -200.5 of \"values[5]\" is outside [-128,127]"},
      {"a negative extent",
       R"({"value0": {"dimensions": {"value0": -2, "value1": 3}, "offsets": {"value0": 3, "value1": 1},
                      "values": []}})",
       "JSON value -2 of \"dimensions[0]\" is outside [0,18446744073709551615]"},
      {"a string extent",
       R"({"value0": {"dimensions": {"value0": "2", "value1": 3}, "offsets": {"value0": 3, "value1": 1},
                      "values": []}})",
       "rapidjson internal assertion failure: data_.f.flags & kUint64Flag"},
      {"text that is not JSON", "{\"value0\": {", ""},
  };
  for (const auto& c : cases) {
    Array2Int8 target(7, 1, 1);
    try {
      ruvex::loadStateFromJSON(target, c.text);
      ADD_FAILURE() << c.what << " accepted";
    } catch (const cereal::Exception& error) {
      if (!c.error.empty()) EXPECT_EQ(error.what(), c.error) << c.what;
    }
    EXPECT_EQ(target, Array2Int8(7, 1, 1)) << c.what;
  }
}

TEST(ArrayArchiveTest, ArrayInsideARecordIsTheValueOfItsKeyAndIsCheckedThere) {
  std::string text = ruvex::saveStateToJSON(Layer{});
  // Stripping blanks and line breaks leaves the structure to compare. No key or value in this text
  // contains one, so nothing else is lost.
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
  EXPECT_EQ(text, R"({"value0":{"gain":1,"biases":{"dimensions":{"value0":2},"offsets":{"value0":1},"values":[0,0]}}})");

  Layer layer;
  auto bytes = ruvex::serializeToBuffer(layer);
  // This is byte 20, the lowest byte of the count. The count drops from 2 to 1 while the extent
  // stays 2, which is the disagreement the message reports.
  bytes[4 + 16] = 1;  // the count of values behind the gain, extent and stride
  try {
    decode<Layer>(bytes);
    ADD_FAILURE() << "a layer whose biases disagree was read";
  } catch (const cereal::Exception& error) {
    EXPECT_STREQ(error.what(), "Tensor array is inconsistent: dimensions [2] call for 2 values, but it holds 1.");
  }
}

}  // namespace
