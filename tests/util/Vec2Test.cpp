/*
 * Pins how a two-component vector looks from outside: its text, its registered names, its
 * reflected members and constructors, and its binary and JSON forms. Saving is compared with exact
 * bytes or text, and loading starts from handwritten input, so a mistake made the same way in both
 * directions still shows. The refusal tests go through loadError, which turns a failed load into
 * its message and checks that the target kept its old components.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ruvex/Serialization.h"
#include "ruvex/json/JsonState.h"
#include "ruvex/TypeInfo.h"
#include "support/Hex.h"
#include "util/Vec2Archive.h"

using testsupport::hex;
using util::Vec2;

namespace {

TEST(Vec2Test, TextFormWritesBothComponentsAsNumbers) {
  EXPECT_EQ(Vec2<unsigned int>().toString(), "(0,0)");
  EXPECT_EQ(Vec2<int>(-5, 3).toString(), "(-5,3)");
  EXPECT_EQ(Vec2<int>(-1, 7).toString(), "(-1,7)");
  EXPECT_EQ(Vec2<bool>(true, false).toString(), "(1,0)");
  // Streamed as characters, 65 would come out as A and 10 as a line break; both have to appear as
  // numbers.
  EXPECT_EQ(Vec2<unsigned char>(65, 10).toString(), "(65,10)");
  EXPECT_EQ(Vec2<unsigned int>(4294967295u, 1).toString(), "(4294967295,1)");
}

TEST(Vec2Test, EqualityIsComponentwise) {
  EXPECT_EQ(Vec2<int>(1, 2), Vec2<int>(1, 2));
  // The same two numbers in swapped places must differ, and the next line differs in y alone, so
  // neither component can be skipped in the comparison.
  EXPECT_NE(Vec2<int>(1, 2), Vec2<int>(2, 1));
  EXPECT_NE(Vec2<int>(1, 2), Vec2<int>(1, 3));
}

TEST(Vec2Test, NamesOfTheFourInstances) {
  // The registered name joins the words with underscores, while the type record below keeps the
  // C++ spelling with angle brackets.
  EXPECT_EQ(ruvex::registeredName<Vec2<unsigned int>>(), "Vec2_unsigned_int");
  EXPECT_EQ(ruvex::registeredName<Vec2<int>>(), "Vec2_int");
  EXPECT_EQ(ruvex::registeredName<Vec2<unsigned char>>(), "Vec2_unsigned_char");
  EXPECT_EQ(ruvex::registeredName<Vec2<bool>>(), "Vec2_bool");
  const auto record = ruvex::traits::getTypeInfo<Vec2<unsigned int>>();
  EXPECT_EQ(record.name, "util::Vec2<unsigned int>");
  EXPECT_EQ(record.meta, 1573120u);
  EXPECT_EQ(ruvex::traits::getTypeInfo<Vec2<unsigned char>>().name, "util::Vec2<unsigned char>");
}

TEST(Vec2Test, ReflectionListsXYTwoConstructorsAndTheTextForm) {
  std::vector<std::string> names;
  ruvex::forEach(ruvex::MetaHolder<Vec2<int>>::members, [&](const auto& member) { names.emplace_back(member.name); });
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y"}));
  // Compared at compile time: a constructor added, dropped or reordered stops the build instead of
  // failing a run.
  static_assert(std::is_same_v<std::remove_cvref_t<decltype(ruvex::MetaHolder<Vec2<int>>::constructors)>,
                               std::tuple<ruvex::Constructor<>, ruvex::Constructor<int, int>>>);
  const auto& str = std::get<0>(ruvex::MetaFunctionHolder<Vec2<int>>::memberFuncs);
  EXPECT_STREQ(str.name, "__str__");
  Vec2<int> v(4, -4);
  EXPECT_EQ(str.invoke(v, {}), "(4,-4)");
}

TEST(Vec2Test, BinaryFormIsXThenYInTheComponentWidth) {
  EXPECT_EQ(ruvex::serializeToBuffer(Vec2<unsigned int>(1, 2)), hex("01 00 00 00 02 00 00 00"));
  // -1 is written as its two's complement, FF in all four bytes, and 2 with its lowest byte first.
  // No length or tag comes before x.
  EXPECT_EQ(ruvex::serializeToBuffer(Vec2<int>(-1, 2)), hex("FF FF FF FF 02 00 00 00"));
  EXPECT_EQ(ruvex::serializeToBuffer(Vec2<bool>(true, false)), hex("01 00"));
  EXPECT_EQ(ruvex::serializeToBuffer(Vec2<unsigned char>(255, 7)), hex("FF 07"));
  auto stream = ruvex::sstreamFromBuffer(hex("FF FF FF FF 02 00 00 00"));
  EXPECT_EQ(ruvex::deserializeElement<Vec2<int>>(stream), Vec2<int>(-1, 2));
  // The byte 02 is neither 0 nor 1, yet it must read as plain true for the result to equal
  // (true,false).
  auto flags = ruvex::sstreamFromBuffer(hex("02 00"));
  EXPECT_EQ(ruvex::deserializeElement<Vec2<bool>>(flags), Vec2<bool>(true, false));
}

TEST(Vec2Test, JsonTextAndRoundTrip) {
  const std::string text =
      "{\n"
      "    \"value0\": {\n"
      "        \"x\": 1,\n"
      "        \"y\": -2\n"
      "    }\n"
      "}";
  EXPECT_EQ(ruvex::saveStateToJSON(Vec2<int>(1, -2)), text);
  Vec2<int> back;
  ruvex::loadStateFromJSON(back, text);
  EXPECT_EQ(back, Vec2<int>(1, -2));
  EXPECT_EQ(ruvex::saveStateToJSON(Vec2<bool>(true, false)),
            "{\n    \"value0\": {\n        \"x\": true,\n        \"y\": false\n    }\n}");
}

TEST(Vec2Test, JsonLoadTakesAnyRootNameAnyKeyOrderAndIgnoresOtherKeys) {
  Vec2<unsigned int> v;
  // The root is called other instead of value0, y comes before x, and z has no component to go to.
  ruvex::loadStateFromJSON(v, R"({"other": {"z": 5, "y": 2, "x": 1}})");
  EXPECT_EQ(v, Vec2<unsigned int>(1, 2));
}

// The error a text gives when read into a vector of (9, 1), which it must
// leave as it was; "accepted" when it reads.
template <class T>
std::string loadError(const std::string& text) {
  // The start value makes a half-finished load visible: with x 1 and y 256 in eight bits, writing
  // x at once would leave (1,1) instead of (9,1).
  const Vec2<T> before(9, 1);
  Vec2<T> target = before;
  try {
    ruvex::loadStateFromJSON(target, text);
    // The loaded components are not examined here; the caller learns just that no exception came.
    return "accepted";
  } catch (const cereal::Exception& error) {
    EXPECT_EQ(target, before) << text;
    // An exception of another type is not caught and fails the test, since a refusal has to arrive
    // as a cereal::Exception.
    return error.what();
  }
}

TEST(Vec2Test, JsonLoadRefusesWrongKindsWithTheReadersTextAndNumbersOutOfRangeByKey) {
  struct Case {
    const char* what;
    // Picks the component type of a case: the instances of loadError share one signature, so a
    // plain function pointer can hold any of them.
    std::string (*load)(const std::string&);
    std::string text;
    std::string error;
  };
  const std::string kUint = "rapidjson internal assertion failure: data_.f.flags & kUintFlag";
  const std::string kInt = "rapidjson internal assertion failure: data_.f.flags & kIntFlag";
  // Integers outside the component type are reported with their key and limits, while a string,
  // fraction, boolean, null or object gets the reader's own assertion text. 2^64 does not fit a
  // 64-bit integer, so the parser holds it as a double and the message shows 1.84467e+19. In the
  // missing-key case x is present and valid, and the target must still keep its 9.
  const std::vector<Case> cases{
      {"300 in eight bits", loadError<unsigned char>, R"({"value0": {"x": 300, "y": 1}})",
       "JSON value 300 of \"x\" is outside [0,255]"},
      {"256 in y", loadError<unsigned char>, R"({"value0": {"x": 1, "y": 256}})",
       "JSON value 256 of \"y\" is outside [0,255]"},
      {"-1 in eight unsigned bits", loadError<unsigned char>, R"({"value0": {"x": -1, "y": 1}})",
       "JSON value -1 of \"x\" is outside [0,255]"},
      {"-1 in 32 unsigned bits", loadError<unsigned int>, R"({"value0": {"x": 1, "y": -1}})",
       "JSON value -1 of \"y\" is outside [0,4294967295]"},
      {"2^32 in 32 unsigned bits", loadError<unsigned int>, R"({"value0": {"x": 4294967296, "y": 1}})",
       "JSON value 4294967296 of \"x\" is outside [0,4294967295]"},
      {"2^64 in 32 unsigned bits", loadError<unsigned int>, R"({"value0": {"x": 18446744073709551616, "y": 1}})",
       "JSON value 1.84467e+19 of \"x\" is outside [0,4294967295]"},
      {"2^31 in 32 signed bits", loadError<int>, R"({"value0": {"x": 2147483648, "y": 1}})",
       "JSON value 2147483648 of \"x\" is outside [-2147483648,2147483647]"},
      {"-2^31-1 in 32 signed bits", loadError<int>, R"({"value0": {"x": 1, "y": -2147483649}})",
       "JSON value -2147483649 of \"y\" is outside [-2147483648,2147483647]"},
      {"a missing key", loadError<unsigned char>, R"({"value0": {"x": 1}})",
       "JSON Parsing failed - provided NVP (y) not found"},
      {"a string for unsigned char", loadError<unsigned char>, R"({"value0": {"x": "a", "y": 1}})", kUint},
      {"a string for unsigned int", loadError<unsigned int>, R"({"value0": {"x": "7", "y": 1}})", kUint},
      {"a fraction for unsigned int", loadError<unsigned int>, R"({"value0": {"x": 1.5, "y": 1}})", kUint},
      {"true for unsigned int", loadError<unsigned int>, R"({"value0": {"x": 1, "y": true}})", kUint},
      {"null for unsigned int", loadError<unsigned int>, R"({"value0": {"x": null, "y": 1}})", kUint},
      {"a string for int", loadError<int>, R"({"value0": {"x": "a", "y": 1}})", kInt},
      {"a fraction for int", loadError<int>, R"({"value0": {"x": 1, "y": -0.5}})", kInt},
      {"an object for int", loadError<int>, R"({"value0": {"x": {}, "y": 1}})", kInt},
      {"1 for bool", loadError<bool>, R"({"value0": {"x": 1, "y": true}})",
       "rapidjson internal assertion failure: IsBool()"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.load(c.text), c.error) << c.what;
  // Both ends of the range are allowed: the smallest and largest int here, then the largest
  // unsigned int and 0.
  EXPECT_EQ(loadError<int>(R"({"value0": {"x": -2147483648, "y": 2147483647}})"), "accepted");
  EXPECT_EQ(loadError<unsigned int>(R"({"value0": {"x": 4294967295, "y": 0}})"), "accepted");
}

}  // namespace
