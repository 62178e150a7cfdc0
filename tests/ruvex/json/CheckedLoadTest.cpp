/*
 * Loads JSON text into nested records through ruvex::loadStateFromJSON and checks what is
 * accepted, what is refused and with which message. The MetaHolder specializations give the loader
 * the key of each member, and the same keys build the path in an error text. layerText and
 * configurationText produce loadable texts in which a case swaps in its own values, so a refusal
 * can be traced to one place. The tests compare whole records with ==, which shows members that
 * changed by mistake as well.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "enumnames/EnumNames.h"
#include "ruvex/Meta.h"
#include "ruvex/json/JsonState.h"
#include "util/Vec2.h"
#include "util/Vec2Archive.h"

namespace pathtypes {

// The numbers leave gaps, so 3 is a value without a name. The signed 32-bit underlying type sets
// the accepted range, not the enumerators.
enum class Mode : std::int32_t { off = 0, slow = 2, fast = 5 };
enum class Unnamed : std::uint8_t { first = 0 };

// The defaults must agree with the dimensions text in layerText, since a test expects that text to
// load as a default Layer.
struct Dimensions {
  util::Vec2<std::uint8_t> stride{1, 1};
  std::uint8_t kernel = 1;
  bool operator==(const Dimensions&) const = default;
};

// Brings together a nested record, an enumeration, an optional and an integer vector, so each can
// be reached through one more level of path.
struct Layer {
  Dimensions dimensions;
  Mode mode = Mode::off;
  std::optional<std::uint16_t> limit;
  std::vector<std::int8_t> biases;
  bool operator==(const Layer&) const = default;
};

// Adds the indexed levels: records in a fixed array and in a vector, and integers in nested
// vectors and in a fixed array. The array of three layers has to match the three that
// configurationText writes.
struct Configuration {
  std::array<Layer, 3> layers{};
  std::vector<Layer> extra;
  std::vector<std::vector<std::uint8_t>> rows;
  Unnamed unnamed = Unnamed::first;
  std::array<std::int16_t, 2> offsets{};
  bool operator==(const Configuration&) const = default;
};

// Fixed arrays at the edges of their size.
struct ShortArrays {
  std::array<std::uint8_t, 1> one{};
  std::array<std::uint8_t, 0> none{};
  bool operator==(const ShortArrays&) const = default;
};

}  // namespace pathtypes

// Names three numbers of Mode. Loading does not depend on them: the tests store 3 and -7 as well.
template <>
struct enumnames::EnumNames<pathtypes::Mode> {
  using E = pathtypes::Mode;
  static constexpr std::array entries{entry(E::off, "off"), entry(E::slow, "slow"), entry(E::fast, "fast")};
};

// The strings are the JSON keys and also the path parts in error texts, so renaming one means
// changing the test texts and the expected messages.
template <>
struct ruvex::MetaHolder<pathtypes::Dimensions> {
  using T = pathtypes::Dimensions;
  static constexpr auto members = std::make_tuple(member("stride", &T::stride), member("kernel", &T::kernel));
};

template <>
struct ruvex::MetaHolder<pathtypes::Layer> {
  using T = pathtypes::Layer;
  static constexpr auto members =
      std::make_tuple(member("dimensions", &T::dimensions), member("mode", &T::mode),
                      member("limit", &T::limit), member("biases", &T::biases));
};

template <>
struct ruvex::MetaHolder<pathtypes::Configuration> {
  using T = pathtypes::Configuration;
  static constexpr auto members =
      std::make_tuple(member("layers", &T::layers), member("extra", &T::extra), member("rows", &T::rows),
                      member("unnamed", &T::unnamed), member("offsets", &T::offsets));
};

template <>
struct ruvex::MetaHolder<pathtypes::ShortArrays> {
  using T = pathtypes::ShortArrays;
  static constexpr auto members = std::make_tuple(member("one", &T::one), member("none", &T::none));
};

namespace {

// The text of a layer whose member `key` holds `value`, the others at their
// defaults.
std::string layerText(const std::string& key = "", const std::string& value = "") {
  // Writes one key with its value, taking the caller's value if the name matches. The empty
  // default key matches no member, so layerText() gives all defaults; a misspelled key does the
  // same without any error.
  const auto at = [&](const std::string& name, const std::string& otherwise) {
    return '"' + name + "\": " + (name == key ? value : otherwise);
  };
  return "{" + at("dimensions", R"({"stride": {"x": 1, "y": 1}, "kernel": 1})") + ", " + at("mode", "0") +
         ", " + at("limit", R"({"nullopt": true})") + ", " + at("biases", "[]") + "}";
}

// The text of a configuration with `layer` as its layer 2 and its one extra
// layer, and `rows`, `unnamed` and `offsets` as given.
std::string configurationText(const std::string& layer, const std::string& extra,
                              const std::string& rows = "[]", const std::string& unnamed = "0",
                              const std::string& offsets = "[0, 0]") {
  // The given layer follows two default ones and so has index 2. The given extra layer follows one
  // default and has index 1, which is why the expected paths say layers[2] and extra[1]. The outer
  // key value0 is the name cereal gives an unnamed root value; it does not appear in those paths.
  return R"({"value0": {"layers": [)" + layerText() + ", " + layerText() + ", " + layer + R"(], "extra": [)" +
         layerText() + ", " + extra + R"(], "rows": )" + rows + R"(, "unnamed": )" + unnamed +
         R"(, "offsets": )" + offsets + "}}";
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. The error is the complete message, not a fragment.
struct RefusedCase {
  std::string name;
  std::string text;
  std::string error;
};

class RefusedValuePath : public testing::TestWithParam<RefusedCase> {};

// The target starts as a copy of the original and must still equal it after the exception. Since
// the bad values sit behind valid ones in the text, this would expose a load that writes members
// as it goes.
TEST_P(RefusedValuePath, NamesTheKeyFromTheTopOfTheRecordAndItsValidValues) {
  const pathtypes::Configuration original;
  pathtypes::Configuration target = original;
  try {
    ruvex::loadStateFromJSON(target, GetParam().text);
    ADD_FAILURE() << "accepted: " << GetParam().text;
  } catch (const cereal::Exception& error) {
    EXPECT_EQ(error.what(), GetParam().error);
  }
  EXPECT_EQ(target, original);
}

// The range in each message is that of the member's integer type: 300 does not fit std::uint8_t,
// so the text says [0,255], and 2147483648 is one above the largest std::int32_t. An optional is
// reported under its own key without its inner data key, also when the data comes before the flag
// that says whether it counts.
const RefusedCase refusedCases[] = {
    {"nestedRecordInArrayElement",
     configurationText(layerText("dimensions", R"({"stride": {"x": 300, "y": 1}, "kernel": 1})"),
                       layerText()),
     "JSON value 300 of \"layers[2].dimensions.stride.x\" is outside [0,255]"},
    {"memberOfArrayElement",
     configurationText(layerText("dimensions", R"({"stride": {"x": 1, "y": 1}, "kernel": -1})"), layerText()),
     "JSON value -1 of \"layers[2].dimensions.kernel\" is outside [0,255]"},
    {"vectorOfRecordsElement",
     configurationText(layerText(), layerText("limit", R"({"nullopt": false, "data": 70000})")),
     "JSON value 70000 of \"extra[1].limit\" is outside [0,65535]"},
    {"integerVectorElementInsideRecord", configurationText(layerText(), layerText("biases", "[1, 2, 200]")),
     "JSON value 200 of \"extra[1].biases[2]\" is outside [-128,127]"},
    {"nestedIntegerVectors", configurationText(layerText(), layerText(), "[[1], [2, 256]]"),
     "JSON value 256 of \"rows[1][1]\" is outside [0,255]"},
    {"fixedArrayElement", configurationText(layerText(), layerText(), "[]", "0", "[1, -40000]"),
     "JSON value -40000 of \"offsets[1]\" is outside [-32768,32767]"},
    {"optionalWithItsDataBeforeItsFlag",
     configurationText(layerText(), layerText("limit", R"({"data": -1, "nullopt": false})")),
     "JSON value -1 of \"extra[1].limit\" is outside [0,65535]"},
    {"enumerationOutsideItsUnderlyingType", configurationText(layerText(), layerText("mode", "2147483648")),
     "JSON value 2147483648 of \"extra[1].mode\" is outside [-2147483648,2147483647]"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RefusedValuePath, testing::ValuesIn(refusedCases),
                         [](const auto& info) { return info.param.name; });

// Saved state keeps its number whether or not the enumeration names it.
TEST(RefusedValuePath, AnEnumerationStoresAnyNumberOfItsUnderlyingTypeNamedOrNot) {
  // Layer 2 gets 3, the second extra layer -7 and unnamed 9, none of which has an enumerator. They
  // lie within the underlying types, and that is enough.
  pathtypes::Configuration target;
  ruvex::loadStateFromJSON(target,
                           configurationText(layerText("mode", "3"), layerText("mode", "-7"), "[[7]]", "9"));
  EXPECT_EQ(static_cast<int>(target.layers[2].mode), 3);
  // at() throws if the vector came out too short, where an index would read past its end.
  EXPECT_EQ(static_cast<int>(target.extra.at(1).mode), -7);
  EXPECT_EQ(target.rows, (std::vector<std::vector<std::uint8_t>>{{7}}));
  EXPECT_EQ(static_cast<int>(target.unnamed), 9);
  // Loads into the same target again, now with named numbers: 5 must replace 3 as fast, and 2 must
  // replace -7 as slow.
  ruvex::loadStateFromJSON(target, configurationText(layerText("mode", "5"), layerText("mode", "2")));
  EXPECT_EQ(target.layers[2].mode, pathtypes::Mode::fast);
  EXPECT_EQ(target.extra.at(1).mode, pathtypes::Mode::slow);
}

// Members are found by their keys, not by their places: every member kind
// read from an object whose keys run against the declaration order.
TEST(RefusedValuePath, KeysInAnyOrderReachTheirMembers) {
  // Reverses the inner objects too: data comes before nullopt and y before x. The stride values 2
  // and 4 differ, so reading them by place would swap them and fail the comparison.
  const std::string reversedLayer =
      R"({"biases": [-3, 4], "limit": {"data": 700, "nullopt": false}, "mode": 2,)"
      R"( "dimensions": {"kernel": 3, "stride": {"y": 4, "x": 2}}})";
  const std::string emptyLimitFirst =
      R"({"limit": {"nullopt": true}, "biases": [5], "dimensions": {"kernel": 9, "stride": {"x": 1, "y": 1}},)"
      R"( "mode": 5})";
  const std::string text =
      R"({"value0": {"offsets": [-5, 6], "unnamed": 4, "rows": [[1, 2], [3]], "extra": [)" + reversedLayer +
      R"(], "layers": [)" + emptyLimitFirst + ", " + layerText() + ", " + reversedLayer + "]}}";
  pathtypes::Configuration target;
  // Gives the optional a value beforehand, so that the nullopt in the text has to clear it.
  // Starting empty, it would pass even if the loader ignored the key.
  target.layers[0].limit = 11;
  ruvex::loadStateFromJSON(target, text);

  pathtypes::Layer reversed;
  reversed.dimensions = {{2, 4}, 3};
  reversed.mode = pathtypes::Mode::slow;
  reversed.limit = 700;
  reversed.biases = {-3, 4};
  pathtypes::Layer limitFirst;
  limitFirst.dimensions.kernel = 9;
  limitFirst.mode = pathtypes::Mode::fast;
  limitFirst.biases = {5};
  EXPECT_EQ(target.layers[0], limitFirst);
  // Holds only while the texts in layerText match the member initializers of Layer and Dimensions.
  EXPECT_EQ(target.layers[1], pathtypes::Layer{});
  EXPECT_EQ(target.layers[2], reversed);
  EXPECT_EQ(target.extra, std::vector<pathtypes::Layer>{reversed});
  EXPECT_EQ(target.rows, (std::vector<std::vector<std::uint8_t>>{{1, 2}, {3}}));
  EXPECT_EQ(static_cast<int>(target.unnamed), 4);
  EXPECT_EQ(target.offsets, (std::array<std::int16_t, 2>{-5, 6}));
}

// An array of one element needs one value, as the reader asks of an empty
// root; an array of none reads from an empty node.
TEST(RefusedValuePath, AFixedArrayOfOneNeedsItsValueAndOneOfNoneTakesAnEmptyNode) {
  // The first load must succeed with the keys in reverse order and put 7 into one; the second then
  // has a value to leave untouched.
  pathtypes::ShortArrays target;
  ruvex::loadStateFromJSON(target, R"({"value0": {"none": [], "one": [7]}})");
  EXPECT_EQ(target.one[0], 7);
  try {
    ruvex::loadStateFromJSON(target, R"({"value0": {"one": [], "none": []}})");
    ADD_FAILURE() << "accepted";
  } catch (const cereal::Exception& error) {
    // The message is the JSON reader's own and names no key, unlike the range errors. EXPECT_STREQ
    // compares the characters; EXPECT_EQ on two C strings would compare addresses.
    EXPECT_STREQ(error.what(), "JSONInputArchive internal error: null or empty iterator to object or array!");
  }
  // The 7 from the first load is still there, so the refused load did not reset the element to
  // zero.
  EXPECT_EQ(target.one[0], 7);
}

}  // namespace
