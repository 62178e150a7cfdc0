/*
 * Pins the in-memory behaviour of tensor arrays, which keep their values in one flat vector with
 * an extent and an offset for each dimension. The tests build arrays from extents, fill values and
 * nested lists, then check strides, element access, equality and the way back to nested lists.
 * Since the fields are public, several tests change one directly to make an array that contradicts
 * itself and expect the conversion or access to refuse it. The rest covers the record member that
 * exchanges nested lists, the dimension check, and the registered names and constructors.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ruvex/TypeInfo.h"
#include "util/tensor/Array.h"

using util::tensor::Array;
using util::tensor::arrayFromVector;
using util::tensor::buildList;
using util::tensor::Extents;
using util::tensor::Nested;

namespace {

using Array2Int8 = Array<signed char, 2>;
using Array4Int8 = Array<signed char, 4>;
using Array1Int16 = Array<short, 1>;
using Array3Int16 = Array<short, 3>;
using Array1Bool = Array<bool, 1>;
using Array3Bool = Array<bool, 3>;
using Array4Bool = Array<bool, 4>;

TEST(ArrayTest, DefaultArrayHasNoExtentsNoOffsetsNoValues) {
  const Array2Int8 array;
  EXPECT_EQ(array.dimensions, (Extents<2>{0, 0}));
  // Offsets are 0 here, whereas an array built from extents or from an empty list has 1 as its
  // last stride.
  EXPECT_EQ(array.offsets, (Extents<2>{0, 0}));
  EXPECT_TRUE(array.values.empty());
}

TEST(ArrayTest, ExtentConstructorsComputeRowMajorStridesAndZeroValues) {
  const Array2Int8 separate(2, 3);
  // The extents can be passed as separate numbers or as one Extents object, and both must give the
  // same array.
  const Array2Int8 together(Extents<2>{2, 3});
  for (const auto* array : {&separate, &together}) {
    EXPECT_EQ(array->dimensions, (Extents<2>{2, 3}));
    EXPECT_EQ(array->offsets, (Extents<2>{3, 1}));
    EXPECT_EQ(array->values, std::vector<signed char>(6, 0));
  }
  const Array4Int8 weights(2, 3, 4, 5);
  // Strides are built from the last dimension backwards: 1, then 5, then 4*5=20, then 3*20=60. The
  // full product 2*60=120 is the number of values.
  EXPECT_EQ(weights.offsets, (Extents<4>{60, 20, 5, 1}));
  EXPECT_EQ(weights.values, std::vector<signed char>(120, 0));
}

TEST(ArrayTest, FillConstructorRepeatsTheFillValue) {
  const Array3Bool mask(true, 2, 2, 2);
  EXPECT_EQ(mask.offsets, (Extents<3>{4, 2, 1}));
  EXPECT_EQ(mask.values, std::vector<bool>(8, true));
  // One argument more than there are dimensions means that the first is the fill value: -1
  // repeated over 2 by 3.
  const Array2Int8 negative(-1, 2, 3);
  EXPECT_EQ(negative.values, std::vector<signed char>(6, -1));
  // With one dimension, two numbers are a fill value and an extent: five values of 3. For a
  // two-dimensional array the same call would mean 3 by 5.
  const Array1Int16 biases(3, 5);
  EXPECT_EQ(biases.dimensions, (Extents<1>{5}));
  EXPECT_EQ(biases.values, std::vector<short>(5, 3));
}

TEST(ArrayTest, ExtentsWhoseProductOverflowsAreRefused) {
  // 2^32 * 2^32 wraps to 0 in 64 bits: the array must not come out empty.
  EXPECT_THROW(Array2Int8(1ull << 32, 1ull << 32), std::length_error);
  // Four times 2^20 multiplies to 2^80, which also wraps to 0, though here no single extent is
  // larger than 32 bits.
  EXPECT_THROW(Array4Bool(Extents<4>{1ull << 20, 1ull << 20, 1ull << 20, 1ull << 20}), std::length_error);
}

TEST(ArrayTest, EqualityComparesDimensionsAndValuesNotOffsets) {
  Array2Int8 a(5, 2, 3);
  Array2Int8 b(5, 2, 3);
  // Offsets that fit no 2 by 3 array must go unnoticed by the comparison.
  b.offsets = {7, 7};
  EXPECT_EQ(a, b);
  b.values[4] = 6;
  EXPECT_NE(a, b);
  // Both hold six zeros, so the shape alone tells them apart.
  EXPECT_NE(Array2Int8(3, 2), Array2Int8(2, 3));
}

TEST(ArrayTest, ElementAccessUsesOffsetsAndRefusesIndicesOutsideTheArray) {
  Array2Int8 array = arrayFromVector<signed char, 2>({{1, 2, 3}, {4, 5, 6}});
  // Index (1, 0) lies at 1*3+0=3 in the flat vector, which holds 4.
  EXPECT_EQ(array.at({1, 0}), 4);
  EXPECT_EQ(array.at({0, 2}), 3);
  // The result of at is a reference into the array: writing through it changes position 1*3+2=5.
  array.at({1, 2}) = 9;
  EXPECT_EQ(array.values[5], 9);
  // (0, 4) would land on a valid flat index of another row.
  EXPECT_THROW(array.at({0, 4}), std::out_of_range);
  EXPECT_THROW(array.at({2, 0}), std::out_of_range);
  // Shortens the values but leaves the extents at 2 by 3. Index (1, 2) is still inside the
  // extents, yet position 5 is past the four values left, so checking the extents alone would not
  // be enough.
  array.values.resize(4);
  EXPECT_THROW(array.at({1, 2}), std::out_of_range);
}

TEST(ArrayTest, NestedListsConvertBothWays) {
  const Nested<signed char, 2> rows{{1, 2, 3}, {4, 5, 6}};
  const auto array = arrayFromVector<signed char, 2>(rows);
  EXPECT_EQ(array.dimensions, (Extents<2>{2, 3}));
  EXPECT_EQ(array.offsets, (Extents<2>{3, 1}));
  EXPECT_EQ(array.values, (std::vector<signed char>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(buildList(array), rows);
}

TEST(ArrayTest, RaggedNestedListsAreRefused) {
  // The odd row is shorter than the first, then longer than an empty first row, then longer than a
  // filled one. An empty first row must not pass for an empty list.
  const std::vector<Nested<signed char, 2>> ragged{{{1, 2}, {3}}, {{}, {1}}, {{1}, {2, 3}}};
  for (const auto& rows : ragged) {
    try {
      arrayFromVector<signed char, 2>(rows);
      ADD_FAILURE() << "accepted a ragged list of " << rows.size() << " rows";
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "Input vector dimensions are not consistent.");
    }
  }
  // Both blocks have two rows; the difference is one level deeper, in the last row of the second
  // block.
  const Nested<short, 3> deep{{{1, 2}, {3, 4}}, {{5, 6}, {7}}};
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // argument.
  EXPECT_THROW((arrayFromVector<short, 3>(deep)), std::invalid_argument);
}

TEST(ArrayTest, EmptyLevelsGiveZeroExtents) {
  struct Case {
    Nested<short, 3> input;
    Extents<3> dimensions;
    Extents<3> offsets;
    std::size_t count;
  };
  // An empty level gives extent 0 for itself and for the levels below it, which cannot be
  // measured. One empty block thus gives (1, 0, 0). The last stride is 1 even then, and a zero
  // extent makes the strides before it 0: for (1, 2, 0) they are 2*0=0, 0 and 1.
  const std::vector<Case> cases{
      {Nested<short, 3>{}, {0, 0, 0}, {0, 0, 1}, 0},
      {Nested<short, 3>(1), {1, 0, 0}, {0, 0, 1}, 0},
      {Nested<short, 3>{Nested<short, 2>(2)}, {1, 2, 0}, {0, 0, 1}, 0},
      {Nested<short, 3>{{{1}}, {{2}}}, {2, 1, 1}, {1, 1, 1}, 2},
  };
  for (const auto& c : cases) {
    const auto array = arrayFromVector<short, 3>(c.input);
    EXPECT_EQ(array.dimensions, c.dimensions);
    EXPECT_EQ(array.offsets, c.offsets);
    EXPECT_EQ(array.values.size(), c.count);
  }
  const auto twoEmptyRows = arrayFromVector<signed char, 2>({{}, {}});
  EXPECT_EQ(twoEmptyRows.dimensions, (Extents<2>{2, 0}));
  EXPECT_TRUE(twoEmptyRows.values.empty());
  const auto noBiases = arrayFromVector<short, 1>({});
  EXPECT_EQ(noBiases.dimensions, (Extents<1>{0}));
  EXPECT_EQ(noBiases.offsets, (Extents<1>{1}));
}

TEST(ArrayTest, BuildListStopsNestingAtAZeroExtent) {
  // Two rows without columns stay visible as two empty lists.
  EXPECT_EQ(buildList(Array2Int8(2, 0)), (Nested<signed char, 2>{{}, {}}));
  // Without rows there is nowhere to put the 3, so this gives the same list as a default array.
  EXPECT_EQ(buildList(Array2Int8(0, 3)), (Nested<signed char, 2>{}));
  EXPECT_EQ(buildList(Array2Int8()), (Nested<signed char, 2>{}));
}

TEST(ArrayTest, BuildListRefusesArraysWhoseValuesDisagreeWithTheirExtents) {
  Array2Int8 fewer(2, 3);
  fewer.values.resize(5);
  Array2Int8 more(2, 3);
  more.values.resize(7);
  // The values stay empty. The product 2^32 * 2^32 wraps to 0 and would equal their count, so the
  // overflow itself has to be noticed.
  Array2Int8 overflowing;
  overflowing.dimensions = {1ull << 32, 1ull << 32};
  for (const auto* array : {&fewer, &more, &overflowing}) {
    EXPECT_THROW(buildList(*array), std::invalid_argument);
  }
  try {
    // That this throws is settled by the loop above; here the wording of the message is checked.
    buildList(fewer);
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "Tensor array is inconsistent: dimensions [2][3] call for 6 values, but it holds 5.");
  }
}

TEST(ArrayTest, NestedListRoundTripsForGeneratedShapes) {
  std::mt19937 random(7);
  // An extent of 0 is drawn in about half of the rounds, which exercises both branches below.
  std::uniform_int_distribution<int> extent(0, 4);
  std::uniform_int_distribution<int> value(-32768, 32767);
  for (int round = 0; round < 200; ++round) {
    Array3Int16 array(extent(random), extent(random), extent(random));
    // The drawn range is that of a 16-bit short, so the cast loses nothing.
    for (auto& v : array.values) v = static_cast<short>(value(random));
    const auto list = buildList(array);
    const auto back = arrayFromVector<short, 3>(list);
    // A zero extent hides the extents after it in list form.
    if (!array.values.empty()) {
      EXPECT_EQ(back, array);
      EXPECT_EQ(back.offsets, array.offsets);
    } else {
      // The shape may have changed on the way: (0, 3, 2) turns into an empty list and comes back
      // as (0, 0, 0). The lack of values is what survives.
      EXPECT_TRUE(back.values.empty());
    }
  }
}

TEST(ArrayTest, BoolArraysConvertThroughTheirBitStorage) {
  // One block of two groups, each with one row of two, hence the extents (1, 2, 1, 2) expected
  // below.
  const Nested<bool, 4> kill{{{{true, false}}, {{false, true}}}};
  const auto array = arrayFromVector<bool, 4>(kill);
  EXPECT_EQ(array.dimensions, (Extents<4>{1, 2, 1, 2}));
  EXPECT_EQ(array.values, (std::vector<bool>{true, false, false, true}));
  EXPECT_EQ(buildList(array), kill);
}

// One member with four dimensions and one of bool with a single dimension, to cover the deepest
// nesting and the bit storage through the same member helper.
struct Layer {
  Array4Int8 weights;
  Array1Bool biasesKillBit;
};

TEST(ArrayTest, NestedListMemberReplacesTheArrayOnlyWhenTheListIsRectangular) {
  // The member pointer is a template argument, so the getter and setter know their field at
  // compile time and need just the record.
  constexpr auto weights = util::tensor::nestedListMember<&Layer::weights>("weights");
  constexpr auto kill = util::tensor::nestedListMember<&Layer::biasesKillBit>("biasesKillBit");
  static_assert(decltype(weights)::hasConverters);
  Layer layer;
  weights.setter(layer, {{{{1, 2}}}});
  EXPECT_EQ(layer.weights.dimensions, (Extents<4>{1, 1, 1, 2}));
  EXPECT_THROW(weights.setter(layer, {{{{1, 2}, {3}}}}), std::invalid_argument);
  // The refused list left the earlier array in place, so the setter must finish the conversion
  // before it replaces the member.
  EXPECT_EQ(layer.weights.values, (std::vector<signed char>{1, 2}));
  // The getter returns a list of its own. Setting an element to 9 does not reach the record, and a
  // change takes effect only when it is passed to the setter.
  auto list = weights.getter(layer);
  list[0][0][0][0] = 9;
  EXPECT_EQ(layer.weights.values[0], 1);
  kill.setter(layer, {true, false, true});
  EXPECT_EQ(layer.biasesKillBit.dimensions, (Extents<1>{3}));
  EXPECT_EQ(layer.biasesKillBit.offsets, (Extents<1>{1}));
  EXPECT_EQ(kill.getter(layer), (std::vector<bool>{true, false, true}));
}

TEST(ArrayTest, DimensionMismatchWritesOneLineWithTheExpectedExtents) {
  std::ostringstream out;
  EXPECT_TRUE(util::reportIfDimensionNotMatch(Array4Int8(16, 2, 3, 3), Extents<4>{16, 2, 3, 3}, "Weights array", out));
  EXPECT_EQ(out.str(), "");
  // Just the last extent differs, 4 instead of 3. The message lists the expected extents, not the
  // actual ones.
  EXPECT_FALSE(util::reportIfDimensionNotMatch(Array4Int8(16, 2, 3, 4), Extents<4>{16, 2, 3, 3}, "Weights array", out));
  EXPECT_FALSE(util::reportIfDimensionNotMatch(Array1Int16(8), Extents<1>{16}, "Biases array", out));
  EXPECT_EQ(out.str(),
            "Weights array must have dimensions [16][2][3][3]\n"
            "Biases array must have dimension [16]\n");
}

TEST(ArrayTest, RegisteredAndCompileTimeNames) {
  struct Case {
    std::string registered;
    std::string typeName;
    std::string recordName;
  };
  // What the library reports, in the same order as the expected table below; entries are compared
  // by position, so a new type has to be added at the same place in both.
  const std::vector<Case> cases{
      {ruvex::registeredName<Array<signed char, 2>>(), std::string(typeName<Array<signed char, 2>>()),
       ruvex::traits::getTypeInfo<Array<signed char, 2>>().name},
      {ruvex::registeredName<Array<signed char, 4>>(), std::string(typeName<Array<signed char, 4>>()),
       ruvex::traits::getTypeInfo<Array<signed char, 4>>().name},
      {ruvex::registeredName<Array<bool, 4>>(), std::string(typeName<Array<bool, 4>>()),
       ruvex::traits::getTypeInfo<Array<bool, 4>>().name},
      {ruvex::registeredName<Array<short, 1>>(), std::string(typeName<Array<short, 1>>()),
       ruvex::traits::getTypeInfo<Array<short, 1>>().name},
      {ruvex::registeredName<Array<bool, 1>>(), std::string(typeName<Array<bool, 1>>()),
       ruvex::traits::getTypeInfo<Array<bool, 1>>().name},
      {ruvex::registeredName<Array<short, 3>>(), std::string(typeName<Array<short, 3>>()),
       ruvex::traits::getTypeInfo<Array<short, 3>>().name},
      {ruvex::registeredName<Array<bool, 3>>(), std::string(typeName<Array<bool, 3>>()),
       ruvex::traits::getTypeInfo<Array<bool, 3>>().name},
  };
  // The registered name is a short alias such as Array2Int8, while the other two keep the template
  // spelling.
  const std::vector<Case> expected{
      {"util::tensor::Array2Int8", "util::tensor::Array<signed char, 2>", "util::tensor::Array<signed char, 2>"},
      {"util::tensor::Array4Int8", "util::tensor::Array<signed char, 4>", "util::tensor::Array<signed char, 4>"},
      {"util::tensor::Array4Bool", "util::tensor::Array<bool, 4>", "util::tensor::Array<bool, 4>"},
      {"util::tensor::Array1Int16", "util::tensor::Array<short, 1>", "util::tensor::Array<short, 1>"},
      {"util::tensor::Array1Bool", "util::tensor::Array<bool, 1>", "util::tensor::Array<bool, 1>"},
      {"util::tensor::Array3Int16", "util::tensor::Array<short, 3>", "util::tensor::Array<short, 3>"},
      {"util::tensor::Array3Bool", "util::tensor::Array<bool, 3>", "util::tensor::Array<bool, 3>"},
  };
  // ASSERT ends the test on different sizes, so the loop cannot index past the shorter table.
  ASSERT_EQ(cases.size(), expected.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(cases[i].registered, expected[i].registered);
    EXPECT_EQ(cases[i].typeName, expected[i].typeName);
    EXPECT_EQ(cases[i].recordName, expected[i].recordName);
  }
  EXPECT_EQ(ruvex::traits::getTypeInfo<Array3Int16>().meta, 1573120u);
}

TEST(ArrayTest, ReflectionListsMembersAndTheFourConstructors) {
  using Meta = ruvex::MetaHolder<Array4Int8>;
  std::vector<std::string> names;
  ruvex::forEach(Meta::members, [&](const auto& member) { names.emplace_back(member.name); });
  EXPECT_EQ(names, (std::vector<std::string>{"dimensions", "offsets", "values"}));
  using U = std::uint64_t;
  // The order is no arguments, one object with the extents, separate extents, and a fill value
  // followed by the extents. The fill has the element type signed char, which sets it apart from
  // the 64-bit extents.
  static_assert(std::is_same_v<std::remove_cvref_t<decltype(Meta::constructors)>,
                               std::tuple<ruvex::Constructor<>, ruvex::Constructor<std::array<U, 4>>,
                                          ruvex::Constructor<U, U, U, U>, ruvex::Constructor<signed char, U, U, U, U>>>);
  static_assert(!ruvex::traits::HasMethods<Array4Int8>);
}

}  // namespace
