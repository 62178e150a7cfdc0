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
  EXPECT_EQ(Vec2<unsigned char>(65, 10).toString(), "(65,10)");
  EXPECT_EQ(Vec2<unsigned int>(4294967295u, 1).toString(), "(4294967295,1)");
}

TEST(Vec2Test, EqualityIsComponentwise) {
  EXPECT_EQ(Vec2<int>(1, 2), Vec2<int>(1, 2));
  EXPECT_NE(Vec2<int>(1, 2), Vec2<int>(2, 1));
  EXPECT_NE(Vec2<int>(1, 2), Vec2<int>(1, 3));
}

TEST(Vec2Test, NamesOfTheFourInstances) {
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
  static_assert(std::is_same_v<std::remove_cvref_t<decltype(ruvex::MetaHolder<Vec2<int>>::constructors)>,
                               std::tuple<ruvex::Constructor<>, ruvex::Constructor<int, int>>>);
  const auto& str = std::get<0>(ruvex::MetaFunctionHolder<Vec2<int>>::memberFuncs);
  EXPECT_STREQ(str.name, "__str__");
  Vec2<int> v(4, -4);
  EXPECT_EQ(str.invoke(v, {}), "(4,-4)");
}

TEST(Vec2Test, BinaryFormIsXThenYInTheComponentWidth) {
  EXPECT_EQ(ruvex::serializeToBuffer(Vec2<unsigned int>(1, 2)), hex("01 00 00 00 02 00 00 00"));
  EXPECT_EQ(ruvex::serializeToBuffer(Vec2<int>(-1, 2)), hex("FF FF FF FF 02 00 00 00"));
  EXPECT_EQ(ruvex::serializeToBuffer(Vec2<bool>(true, false)), hex("01 00"));
  EXPECT_EQ(ruvex::serializeToBuffer(Vec2<unsigned char>(255, 7)), hex("FF 07"));
  auto stream = ruvex::sstreamFromBuffer(hex("FF FF FF FF 02 00 00 00"));
  EXPECT_EQ(ruvex::deserializeElement<Vec2<int>>(stream), Vec2<int>(-1, 2));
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
  ruvex::loadStateFromJSON(v, R"({"other": {"z": 5, "y": 2, "x": 1}})");
  EXPECT_EQ(v, Vec2<unsigned int>(1, 2));
}

TEST(Vec2Test, JsonLoadRefusesBadValuesAndKeepsBothComponents) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases{
      {"300 in eight bits", R"({"value0": {"x": 300, "y": 1}})", "JSON value 300 of \"x\" is outside [0,255]"},
      {"256 in y", R"({"value0": {"x": 1, "y": 256}})", "JSON value 256 of \"y\" is outside [0,255]"},
      {"a missing key", R"({"value0": {"x": 1}})", "JSON Parsing failed - provided NVP (y) not found"},
      {"a negative value", R"({"value0": {"x": -1, "y": 1}})",
       "rapidjson internal assertion failure: data_.f.flags & kUint64Flag"},
      {"a string", R"({"value0": {"x": "a", "y": 1}})",
       "rapidjson internal assertion failure: data_.f.flags & kUint64Flag"},
  };
  for (const auto& c : cases) {
    Vec2<unsigned char> target(9, 9);
    try {
      ruvex::loadStateFromJSON(target, c.text);
      ADD_FAILURE() << c.what << " accepted";
    } catch (const cereal::Exception& error) {
      EXPECT_EQ(error.what(), c.error) << c.what;
    }
    EXPECT_EQ(target, Vec2<unsigned char>(9, 9)) << c.what;
  }
  Vec2<int> wide;
  EXPECT_THROW(ruvex::loadStateFromJSON(wide, R"({"value0": {"x": 2147483648, "y": 1}})"), cereal::Exception);
  ruvex::loadStateFromJSON(wide, R"({"value0": {"x": -2147483648, "y": 2147483647}})");
  EXPECT_EQ(wide, Vec2<int>(-2147483648, 2147483647));
  Vec2<bool> flags;
  EXPECT_THROW(ruvex::loadStateFromJSON(flags, R"({"value0": {"x": 1, "y": true}})"), cereal::Exception);
}

}  // namespace
