// Validation of dvs128 configurations: every check, its report line and the
// summary lines, with the texts written out.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "dvs128/configuration/Dvs128Configuration.h"

namespace {

using dvs128::configuration::Dvs128Configuration;

// Applies one change to a default configuration per case and compares the validation report with
// the full expected text. Violations are listed one per line, and a part that has some is closed
// by its own summary line; the parts come in the order layer, filter, factory settings. An empty
// report stands for a valid configuration. The later tests cover what equality of configurations
// takes into account and the overload that writes to a stream.
struct ValidationCase {
  const char* name;
  // Receives a freshly defaulted configuration, so a case states just what differs from a valid
  // one.
  std::function<void(Dvs128Configuration&)> change;
  // The exact report, line breaks included; an empty string means that the change must be
  // accepted.
  const char* report;
};

class ValidationTest : public testing::TestWithParam<ValidationCase> {};

// The comparison covers the whole text, so the order of the lines and the closing summary are
// fixed too.
TEST_P(ValidationTest, ReportsEveryViolationWithItsSummary) {
  Dvs128Configuration config;
  GetParam().change(config);
  const auto [valid, report] = dvs128::validateConfiguration(config);
  EXPECT_EQ(report, GetParam().report);
  // The flag is checked against the report actually returned, so the two may not contradict each
  // other even when the text is wrong.
  EXPECT_EQ(valid, report.empty());
}

// A printf format with a single %d for the offending value. It holds both the violation and the
// layer's summary, so it fits a configuration whose sole fault is the destination.
const char* const DestinationLine =
    "destination layer must be in {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13}. Actual: %d\nDVS Layer is configured "
    "incorrectly.\n";

std::string destinationReport(int value) {
  // The filled-in text is about 120 characters even with the longest int, so 200 bytes hold it,
  // and snprintf would cut it short instead of writing past the end.
  char text[200];
  std::snprintf(text, sizeof text, DestinationLine, value);
  return text;
}

// The destinations are a set with a gap, not a range: 8 and 12 are in it, 9 and 14 are not.
// Pooling is a set as well, so 0 and 3 are refused. The case names become test names and must be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidationTest,
    testing::Values(
        ValidationCase{"Default", [](Dvs128Configuration&) {}, ""},
        ValidationCase{"Destination9", [](Dvs128Configuration& c) { c.dvsLayer.destination = 9; },
                       "destination layer must be in {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13}. Actual: 9\n"
                       "DVS Layer is configured incorrectly.\n"},
        ValidationCase{"Destination14", [](Dvs128Configuration& c) { c.dvsLayer.destination = 14; },
                       "destination layer must be in {0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 13}. Actual: 14\n"
                       "DVS Layer is configured incorrectly.\n"},
        ValidationCase{"Destination12", [](Dvs128Configuration& c) { c.dvsLayer.destination = 12; }, ""},
        ValidationCase{"PoolingX3", [](Dvs128Configuration& c) { c.dvsLayer.pooling.x = 3; },
                       "Pooling x must be in {1, 2, 4}. Actual: 3\nDVS Layer is configured incorrectly.\n"},
        ValidationCase{"PoolingY0", [](Dvs128Configuration& c) { c.dvsLayer.pooling.y = 0; },
                       "Pooling y must be in {1, 2, 4}. Actual: 0\nDVS Layer is configured incorrectly.\n"},
        ValidationCase{"OriginX128", [](Dvs128Configuration& c) { c.dvsLayer.origin.x = 128; },
                       "Origin x must be in [0,127]. Actual: 128\nDVS Layer is configured incorrectly.\n"},
        ValidationCase{"OriginBothYFirst",
                       [](Dvs128Configuration& c) {
                         // Both coordinates are out of range, and y is reported before x although
                         // x comes first in the initializer. The summary still appears once.
                         c.dvsLayer.origin = {200, 129};
                       },
                       "Origin y must be in [0,127]. Actual: 129\nOrigin x must be in [0,127]. Actual: 200\n"
                       "DVS Layer is configured incorrectly.\n"},
        ValidationCase{"CutBoth",
                       [](Dvs128Configuration& c) {
                         // Cut follows the same order as origin, y before x. 128 is the first
                         // value refused and 255 the largest a byte can hold.
                         c.dvsLayer.cut = {255, 128};
                       },
                       "Cut y must be in [0,127]. Actual: 128\nCut x must be in [0,127]. Actual: 255\n"
                       "DVS Layer is configured incorrectly.\n"},
        ValidationCase{"CutAndOriginAtBounds",
                       [](Dvs128Configuration& c) {
                         // Both ends of [0,127] are valid, 127 for the cut and 0 for the origin.
                         c.dvsLayer.cut = {127, 127};
                         c.dvsLayer.origin = {0, 0};
                       },
                       ""},
        ValidationCase{"FilterSizeBounds",
                       [](Dvs128Configuration& c) {
                         // The ends of [0,7] are accepted on both axes; the next two cases go one
                         // past the upper end, one axis at a time.
                         c.dvsFilter.filterSize = {0, 7};
                       },
                       ""},
        ValidationCase{"FilterSizeX8", [](Dvs128Configuration& c) { c.dvsFilter.filterSize.x = 8; },
                       "filter size x must be in [0,7]. Actual: 8\nDVS Filter is configured incorrectly.\n"},
        ValidationCase{"FilterSizeY8", [](Dvs128Configuration& c) { c.dvsFilter.filterSize.y = 8; },
                       "filter size y must be in [0,7]. Actual: 8\nDVS Filter is configured incorrectly.\n"},
        ValidationCase{"AnyThresholdAndTiming",
                       [](Dvs128Configuration& c) {
                         // These two have no range check: the largest 16-bit threshold and the
                         // largest 8-bit timing pass.
                         c.dvsFilter.threashold = 65535;
                         c.factoryConfig.dvs.sensorConfigTiming = 255;
                       },
                       ""},
        ValidationCase{"EveryCoreFactoryCheck",
                       [](Dvs128Configuration& c) {
                         // Eleven violations in one part give eleven lines and a single summary.
                         // The values within a group differ, so a message that printed a
                         // neighbour's value would be noticed.
                         auto& d = c.factoryConfig.dvs;
                         d.currentControlP3 = 16;
                         d.currentControlP4 = 17;
                         d.currentControlP5 = 18;
                         d.currentControlP6 = 19;
                         d.currentControlP7 = 20;
                         // The four output currents have six bits' worth of range, so 64 is the
                         // first value refused, where the control currents above stop at 15.
                         d.currentOut1 = 64;
                         d.currentOut2 = 65;
                         d.currentOut3 = 66;
                         d.currentOut4 = 67;
                         // The two delays go up to 3; 4 and 5 are both outside and tell the two
                         // lines apart.
                         d.iiReqBInternalDelay = 4;
                         d.outReqBDelay = 5;
                       },
                       "Current control P3 must be in [0,15]. Actual: 16\n"
                       "Current control P4 must be in [0,15]. Actual: 17\n"
                       "Current control P5 must be in [0,15]. Actual: 18\n"
                       "Current control P6 must be in [0,15]. Actual: 19\n"
                       "Current control P7 must be in [0,15]. Actual: 20\n"
                       "Current out 1 must be in [0,63]. Actual: 64\n"
                       "Current out 2 must be in [0,63]. Actual: 65\n"
                       "Current out 3 must be in [0,63]. Actual: 66\n"
                       "Current out 4 must be in [0,63]. Actual: 67\n"
                       "iiReqB internal delay must be in [0,3]. Actual: 4\n"
                       "out reqB delay must be in [0,3]. Actual: 5\n"
                       "Factory configuration is configured incorrectly.\n"},
        ValidationCase{"EveryFilterFactoryCheck",
                       [](Dvs128Configuration& c) {
                         // Positional: clock pulse timing, read data ready timing, clock setup
                         // timing, then the clock enable. The first three are out of range; the
                         // flag has no range and adds no line.
                         c.factoryConfig.filter = {64, 4, 65, true};
                       },
                       "clk pulse timing must be in [0,63]. Actual: 64\n"
                       "read data ready timing must be in [0,3]. Actual: 4\n"
                       "clk setup timing must be in [0,63]. Actual: 65\n"
                       "Factory configuration is configured incorrectly.\n"},
        ValidationCase{"AllThreePartsInOrder",
                       [](Dvs128Configuration& c) {
                         // One fault in each part, set in the order layer, filter, factory. A
                         // fault in an earlier part does not stop the later ones from being
                         // checked, and each part closes with its own summary.
                         c.dvsLayer.pooling.x = 8;
                         c.dvsFilter.filterSize.y = 9;
                         c.factoryConfig.dvs.outReqBDelay = 4;
                       },
                       "Pooling x must be in {1, 2, 4}. Actual: 8\nDVS Layer is configured incorrectly.\n"
                       "filter size y must be in [0,7]. Actual: 9\nDVS Filter is configured incorrectly.\n"
                       "out reqB delay must be in [0,3]. Actual: 4\n"
                       "Factory configuration is configured incorrectly.\n"},
        ValidationCase{"DebugIsNotValidated",
                       [](Dvs128Configuration& c) {
                         // Debug settings add nothing to the report, even when switched on.
                         c.debugConfig.dvs.testEnable = true;
                         c.debugConfig.filter.monitorEnable = true;
                       },
                       ""}),
    [](const testing::TestParamInfo<ValidationCase>& info) { return std::string(info.param.name); });

// Two configurations that differ in nothing but factory or debug settings count as equal, so code
// that uses == to detect a change will miss changes there.
TEST(Dvs128ConfigurationEquality, FactoryAndDebugSettingsTakeNoPart) {
  Dvs128Configuration a, b;
  b.factoryConfig.dvs.currentOut1 = 9;
  b.debugConfig.dvs.testPulse = true;
  EXPECT_TRUE(a == b);
  // The default threshold is 5, so 6 is a real difference, and the filter does take part in
  // equality.
  b.dvsFilter.threashold = 6;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a != b);
  Dvs128Configuration c;
  // A nested layer member is enough to make two configurations unequal.
  c.dvsLayer.mirror.y = true;
  EXPECT_FALSE(a == c);
}

// Uses the overload that returns the verdict and writes the report to a stream supplied by the
// caller.
TEST(Dvs128ConfigurationValidation, ReportGoesToTheStreamAndNothingChanges) {
  Dvs128Configuration config;
  // 10 lies in the gap between 8 and 12.
  config.dvsLayer.destination = 10;
  std::ostringstream report;
  EXPECT_FALSE(dvs128::configuration::validate(config, report));
  EXPECT_EQ(report.str(), destinationReport(10));
  // Validation reports the bad value but neither clamps nor resets it.
  EXPECT_EQ(config.dvsLayer.destination, 10);
}

}  // namespace
