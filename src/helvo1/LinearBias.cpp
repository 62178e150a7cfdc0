/*
 * Merges the 8 coarse ranges of 256 fine steps into one table of strictly rising currents and
 * answers lookups by scanning it. table() builds the list once from getMaxCurrent and getCurrent,
 * and the conversions then only read it. A current that falls between two entries is resolved by
 * the caller's choice of direction, up or down.
 */
#include "helvo1/LinearBias.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace helvo1 {

namespace {

constexpr float fineFullScale = 255.0F;
constexpr float tolerance = FLT_EPSILON;

// Converts to hundredths of a picoampere: 1 nA is 1000 pA, hence 100000. A letter other than n or
// u counts as p.
float unitMultiplier(const std::string& unit) {
  if (unit == "n") return 100000.0F;
  if (unit == "u") return 100000000.0F;
  return 100.0F;
}

bool atLeast(float current, float x) { return current > x || std::fabs(current - x) <= tolerance; }
bool atMost(float current, float x) { return current < x || std::fabs(current - x) <= tolerance; }

// Up finds the first entry at or above x, down the last one at or below it; beyond either end the
// result is the end entry. The table starts 0, 6, 12, so x = 10 gives index 2 going up and 1 going
// down.
int searchIndex(float x, bool up) {
  const auto& entries = LinearBias::table();
  if (up) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [x](const LinearBiasEntry& entry) { return atLeast(entry.current, x); });
    return found == entries.end() ? static_cast<int>(entries.size()) - 1
                                  : static_cast<int>(found - entries.begin());
  }
  // Below the first entry the search ends on the first entry.
  const auto found = std::find_if(entries.rbegin(), entries.rend() - 1,
                                  [x](const LinearBiasEntry& entry) { return atMost(entry.current, x); });
  // Turns the reverse position into a forward index: the last entry gives size - 1, and rend() -
  // 1, the first entry, gives 0.
  return static_cast<int>(entries.rend() - found) - 1;
}

int exactIndex(int fine, int coarse) {
  const auto& entries = LinearBias::table();
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const LinearBiasEntry& entry) {
    return entry.fine == fine && entry.coarse == coarse;
  });
  return found == entries.end() ? -1 : static_cast<int>(found - entries.begin());
}

}  // namespace

// Must stay defined above linearBiasAtLoad: statics in one source file are initialized in order,
// and building the table reads these strings.
const std::vector<std::string> LinearBias::coarseUnits{"15p", "105p", "820p", "6.5n",
                                                       "50n", "0.4u", "3.2u", "24u"};

// Splits off the last character as the unit, so coarse 3, "6.5n", returns 6.5 and "n".
std::pair<float, std::string> LinearBias::getMaxCurrent(int coarse) {
  if (coarse < 0 || static_cast<std::size_t>(coarse) >= coarseUnits.size()) {
    throw std::invalid_argument("Coarse value " + std::to_string(coarse) + " is outside 0 to 7");
  }
  std::string text = coarseUnits[static_cast<std::size_t>(coarse)];
  std::string unit(1, text.back());
  text.pop_back();
  float maximum = 0.0F;
  std::from_chars(text.data(), text.data() + text.size(), maximum);  // the locale does not matter
  return {maximum, unit};
}

// For fine 51 in the 15p range this is 51 * 15 / 255 * 100 = 300, that is 3 pA.
float LinearBias::getCurrent(int fine, float maxValue, const std::string& unit) {
  return static_cast<float>(fine) * maxValue / fineFullScale * unitMultiplier(unit);
}

void LinearBias::generateLinearBiasInformation() { (void)table(); }

const std::vector<LinearBiasEntry>& LinearBias::table() {
  // A one-time static, as the other tables are: built at load (below), and
  // found by the check that every one of them is.
  static const std::vector<LinearBiasEntry> entries = [] {
    std::vector<LinearBiasEntry> built;
    // Starts below zero so that the zero current of the first setting is kept; the zeros of later
    // ranges are then dropped.
    float previous = -1.0F;
    for (int coarse = 0; coarse < 8; ++coarse) {
      const auto [maximum, unit] = getMaxCurrent(coarse);
      for (int fine = 0; fine <= 255; ++fine) {
        const float current = std::round(getCurrent(fine, maximum, unit));
        // Drops the part of a range that overlaps what is already there. Coarse 0 ends at 1500, so
        // coarse 1 starts contributing at fine 37 (1524), since fine 36 gives only 1482.
        if (current > previous) {
          built.push_back({fine, coarse, current});
          previous = current;
        }
      }
    }
    return built;
  }();
  return entries;
}

namespace {

// Built at the library's load, before any thread of it runs: a child forked
// while a thread built it would wait for that thread for good.
[[maybe_unused]] const std::vector<LinearBiasEntry>& linearBiasAtLoad = LinearBias::table();

}  // namespace

// A setting missing from the table is looked up by its unrounded current: fine 10, coarse 1 is
// about 411.8 and reports (412, 70). A coarse value outside 0 to 7 throws in getMaxCurrent.
std::pair<float, int> LinearBias::getLinearBiasInfo(int fine, int coarse) {
  const auto& entries = table();
  if (const int exact = exactIndex(fine, coarse); exact >= 0) return {entries[exact].current, exact};
  const auto [maximum, unit] = getMaxCurrent(coarse);
  const int index = searchIndex(getCurrent(fine, maximum, unit), true);
  return {entries[index].current, index};
}

int LinearBias::getLinearBiasIndex(float current, bool up) { return searchIndex(current, up); }

// An index outside the table is clamped, so a negative one returns the first current, 0.
float LinearBias::getLinearBiasValue(int index) {
  const auto& entries = table();
  return entries[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(entries.size()) - 1))]
      .current;
}

std::pair<int, int> LinearBias::getFineCoarseValues(float current, bool up) {
  const auto& entry = table()[static_cast<std::size_t>(searchIndex(current, up))];
  return {entry.fine, entry.coarse};
}

int LinearBias::getLinearBiasIndex(int fine, int coarse) { return exactIndex(fine, coarse); }

}  // namespace helvo1
