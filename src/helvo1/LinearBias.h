#pragma once

// Puts every (fine, coarse) bias setting on one scale of currents. The coarse
// ranges overlap, so the settings are not ordered by current; the table built
// here keeps, range by range, only the settings whose current rises strictly,
// and converts between a setting, its current and its position in the table.
// Currents count hundredths of a picoampere.

#include <string>
#include <utility>
#include <vector>

namespace helvo1 {

struct LinearBiasEntry {
  int fine;
  int coarse;
  float current;
};

class LinearBias {
 public:
  LinearBias() = delete;

  // The largest current of each coarse range, a number and a unit letter.
  static const std::vector<std::string> coarseUnits;

  // The range maximum of a coarse value 0 to 7 and its unit letter.
  static std::pair<float, std::string> getMaxCurrent(int coarse);
  static float getCurrent(int fine, float maxValue, const std::string& unit);
  static void generateLinearBiasInformation();
  // (current, linear index) of a setting; a setting that the table skipped
  // reports the smallest table current not below its own.
  static std::pair<float, int> getLinearBiasInfo(int fine, int coarse);
  static int getLinearBiasIndex(float current, bool up);
  static float getLinearBiasValue(int index);
  static std::pair<int, int> getFineCoarseValues(float current, bool up);
  // The index of exactly this setting, or -1.
  static int getLinearBiasIndex(int fine, int coarse);

  // The whole table, built as the library loads.
  static const std::vector<LinearBiasEntry>& table();
};

}  // namespace helvo1
