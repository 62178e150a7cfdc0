/*
 * Checks helpers that validate one value, report a failure as a line on a stream, and return
 * whether the value passed. Range and list cases sit in tables: run keeps the result and text of
 * each check, and a loop compares both with what is expected. The other helper tests share one
 * stream between calls, so its final content also proves that passing calls wrote nothing. The
 * last test compares cookie values between two maps built within the same second.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "util/Validators.h"

namespace {

struct Line {
  bool passed;
  std::string text;
};

// Hands the check a fresh stream, so text from one case cannot leak into the next, and runs it at
// once; the tables hold finished results, not pending calls.
template <class Check>
Line run(Check&& check) {
  std::ostringstream out;
  const bool passed = check(out);
  return {passed, out.str()};
}

TEST(ValidatorsTest, RangeChecksAcrossTypesAndSigns) {
  using u8 = std::uint8_t;
  using u16 = std::uint16_t;
  using u64 = std::uint64_t;
  // Both bounds are inclusive, as 1 and 3 pass for [1,3]. Reversed bounds are not swapped: 5 fails
  // against [7,0]. Eight-bit values must print as numbers, not characters.
  const std::vector<std::pair<Line, Line>> cases{
      {run([](auto& o) { return util::reportIfNotInRange(u8{0}, 1, 3, "Stride x", o); }),
       {false, "Stride x must be in [1,3]. Actual: 0\n"}},
      {run([](auto& o) { return util::reportIfNotInRange(u8{1}, 1, 3, "Stride x", o); }), {true, ""}},
      {run([](auto& o) { return util::reportIfNotInRange(u8{3}, 1, 3, "Stride x", o); }), {true, ""}},
      {run([](auto& o) { return util::reportIfNotInRange(u8{200}, u8{0}, u8{15}, "Kernel size", o); }),
       {false, "Kernel size must be in [0,15]. Actual: 200\n"}},
      {run([](auto& o) { return util::reportIfNotInRange(short{-5}, short{-4}, short{4}, "Bias", o); }),
       {false, "Bias must be in [-4,4]. Actual: -5\n"}},
      {run([](auto& o) { return util::reportIfNotInRange(5, 7, 0, "Reversed", o); }),
       {false, "Reversed must be in [7,0]. Actual: 5\n"}},
      // An unsigned value against a negative lower bound is compared by value.
      {run([](auto& o) { return util::reportIfNotInRange(u64{5}, -1, 10, "Count", o); }), {true, ""}},
      {run([](auto& o) { return util::reportIfNotInRange(u64{11}, -1, 10, "Count", o); }),
       {false, "Count must be in [-1,10]. Actual: 11\n"}},
      {run([](auto& o) { return util::reportIfNotInRange(u64{18446744073709551615ull}, -1, 10, "Count", o); }),
       {false, "Count must be in [-1,10]. Actual: 18446744073709551615\n"}},
      {run([](auto& o) { return util::reportIfNotInRange(u16{70}, u64{0}, u64{65}, "Neurons", o); }),
       {false, "Neurons must be in [0,65]. Actual: 70\n"}},
      {run([](auto& o) { return util::reportIfNotInRange(u8{4}, -1, 3, "Pooling", o); }),
       {false, "Pooling must be in [-1,3]. Actual: 4\n"}},
  };
  for (const auto& [actual, expected] : cases) {
    EXPECT_EQ(actual.passed, expected.passed) << expected.text;
    EXPECT_EQ(actual.text, expected.text);
  }
}

TEST(ValidatorsTest, AllowedValuesListEveryEntry) {
  const std::array<std::uint8_t, 11> eleven{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<std::pair<Line, Line>> cases{
      {run([](auto& o) { return util::reportIfNotInArray<std::uint8_t, 3>(200, {1, 2, 4}, "Pooling", o); }),
       {false, "Pooling must be in {1, 2, 4}. Actual: 200\n"}},
      {run([](auto& o) { return util::reportIfNotInArray<std::uint8_t, 3>(4, {1, 2, 4}, "Pooling", o); }),
       {true, ""}},
      {run([&](auto& o) { return util::reportIfNotInArray(std::uint8_t{11}, eleven, "Bias", o); }),
       {false, "Bias must be in {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}. Actual: 11\n"}},
      {run([](auto& o) {
         // The explicit element type and size let the braced list become an array. Entries of type
         // char print as letters, where std::uint8_t entries print as numbers.
         return util::reportIfNotInArray<char, 2>('X', {'P', 'N'}, [] { return std::string("Type"); }, o);
       }),
       {false, "Type must be in {P, N}. Actual: X\n"}},
  };
  for (const auto& [actual, expected] : cases) {
    EXPECT_EQ(actual.passed, expected.passed) << expected.text;
    EXPECT_EQ(actual.text, expected.text);
  }
}

TEST(ValidatorsTest, EqualityLines) {
  std::ostringstream out;
  EXPECT_FALSE(util::reportIfNotEqual('X', 'P', [] { return std::string("Parameter type"); }, out));
  EXPECT_TRUE(util::reportIfNotEqual(std::int64_t{-3}, std::int64_t{-3}, [] { return std::string("Input"); }, out));
  EXPECT_FALSE(util::reportIfNotEqual(std::uint64_t{4}, std::uint64_t{5}, "Neurons", out));
  // Two lines for three calls: the equal pair of -3 added nothing. The second argument is the
  // required value, the first the actual one.
  EXPECT_EQ(out.str(), "Parameter type must be P. Actual: X\nNeurons must be 5. Actual: 4\n");
}

TEST(ValidatorsTest, NameFunctionIsCalledOnceWhetherOrNotTheCheckPasses) {
  int calls = 0;
  const util::NameFunction name = [&] {
    ++calls;
    return std::string("Item");
  };
  std::ostringstream out;
  util::reportIfNotInRange(1u, 0u, 2u, name, out);
  util::reportIfNotInRange(5u, 0u, 2u, name, out);
  util::reportIfNotInArray<unsigned int, 2>(1u, {1u, 2u}, name, out);
  util::reportIfNotEqual(1, 1, name, out);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(out.str(), "Item must be in [0,2]. Actual: 5\n");
  // The value 1 lies in [0,2], yet the empty name function throws, because the name is fetched
  // even for a passing value.
  EXPECT_THROW(util::reportIfNotInRange(1, 0, 2, util::NameFunction(), out), std::bad_function_call);
}

TEST(ValidatorsTest, CookieCheckFailsOnAWrongCookieOrAnIndexOutsideTheMap) {
  const util::CookieMap<4> map;
  int calls = 0;
  const util::NameFunction name = [&] {
    ++calls;
    return std::string("Core");
  };
  std::ostringstream out;
  EXPECT_TRUE(util::reportIfCookieMismatch(map.cookies[2], map, 2, name, out));
  // Unlike the helpers above, a matching cookie leaves the name function uncalled.
  EXPECT_EQ(calls, 0);
  // Flipping the lowest bit is sure to give a different value, whatever the map holds.
  EXPECT_FALSE(util::reportIfCookieMismatch(map.cookies[2] ^ 1, map, 2, name, out));
  // The cookie is the right one for slot 3; index 4, one past the end of a map of four, makes this
  // fail.
  EXPECT_FALSE(util::reportIfCookieMismatch(map.cookies[3], map, 4, name, out));
  EXPECT_EQ(out.str(), "Core is invalid.\nCore is invalid.\n");
  EXPECT_TRUE(util::reportIfCookieMismatch(map.cookies[0], map, 0, util::NameFunction(), out));
  EXPECT_THROW(util::reportIfCookieMismatch(0, map, 9, util::NameFunction(), out), std::bad_function_call);
}

TEST(ValidatorsTest, CookiesAreNonNegativeAndMapsOfOneSecondAgree) {
  // Built back to back; a second boundary between them is retried once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const auto before = std::time(nullptr);
    const util::CookieMap<4> small;
    const util::CookieMap<384> large;
    if (std::time(nullptr) != before) continue;
    // The size of the map must not change the cookies: the first four of 384 equal those of the
    // map of four.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(small.cookies[i], large.cookies[i]);
    // This is the largest signed 64-bit value, so the top bit of a cookie has to be clear.
    for (const auto cookie : large.cookies) EXPECT_LE(cookie, 0x7FFFFFFFFFFFFFFFull);
    EXPECT_NE(large.cookies[0], large.cookies[1]);
    return;
  }
}

}  // namespace
