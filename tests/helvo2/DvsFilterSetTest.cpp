// The set operations of the pixel filter's Python class.

#include <gtest/gtest.h>

#include "helvo2/DvsFilterSet.h"

namespace helvo2 {
namespace {

// The set drops the repeated (5,1) and sorts by row first, so (3,0) prints ahead of the earlier
// insert. Pop takes the first pixel in that order.
TEST(DvsFilterSetTest, AddsInRowOrderPrintsAndPops) {
  Helvo2DvsFilter filter;
  EXPECT_EQ(Helvo2DvsFilterPyStr(filter), "{}");
  filter.insert({5, 1});
  filter.insert({3, 0});
  filter.insert({5, 1});
  EXPECT_EQ(filter.size(), 2u);
  EXPECT_EQ(Helvo2DvsFilterPyStr(filter), "{(3,0), (5,1)}");
  EXPECT_EQ(Helvo2DvsFilterPyPop(filter), (util::Vec2<unsigned>{3, 0}));
  EXPECT_EQ(Helvo2DvsFilterPyStr(filter), "{(5,1)}");
}

// The error text for a missing pixel is the pixel itself. Removing one that is present must not
// throw.
TEST(DvsFilterSetTest, RemoveAndPopRaiseWithPythonTexts) {
  Helvo2DvsFilter filter{{1, 1}};
  try {
    Helvo2DvsFilterPyRemove(filter, {9, 9});
    FAIL();
  } catch (const FilterKeyError& error) {
    EXPECT_STREQ(error.what(), "(9,9)");
  }
  Helvo2DvsFilterPyRemove(filter, {1, 1});
  EXPECT_TRUE(filter.empty());
  try {
    Helvo2DvsFilterPyPop(filter);
    FAIL();
  } catch (const FilterKeyError& error) {
    EXPECT_STREQ(error.what(), "pop from an empty set");
  }
}

// Both pixels have key 512 * y + x = 512, so either one finds, blocks or removes the other.
TEST(DvsFilterSetTest, PixelsWithTheSameKeyAreOne) {
  Helvo2DvsFilter filter{{512, 0}};
  EXPECT_EQ(filter.count({0, 1}), 1u);
  filter.insert({0, 1});
  EXPECT_EQ(filter.size(), 1u);
  Helvo2DvsFilterPyRemove(filter, {0, 1});
  EXPECT_TRUE(filter.empty());
}

}  // namespace
}  // namespace helvo2
