// The crop, decimate and rescale nodes over camera events: their validations
// and texts as tables, and what each step passes on. The expected events are
// worked out by hand from the nodes' rules.

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "camera/event/DvsEvent.h"
#include "graph/nodes/EventCropNode.h"
#include "graph/nodes/EventDecimateNode.h"
#include "graph/nodes/EventRescaleNode.h"
#include "ruvex/RegisteredName.h"
#include "vessa/Channel.h"

namespace graph::nodes {
namespace {

using camera::event::DvsEvent;
using Batch = std::shared_ptr<std::vector<DvsEvent>>;

DvsEvent at(std::uint16_t x, std::uint16_t y, bool polarity = false, std::int64_t timestamp = 0) {
  DvsEvent event;
  event.x = x;
  event.y = y;
  event.polarity = polarity;
  event.timestamp = timestamp;
  return event;
}

// The defaulted comparison lets whole vectors of coordinates be compared with EXPECT_EQ.
struct Xy {
  std::uint16_t x, y;
  bool operator==(const Xy&) const = default;
};

// Drops polarity and timestamp, so tests that care about those check the events directly.
std::vector<Xy> coordinates(const std::vector<DvsEvent>& events) {
  std::vector<Xy> out;
  for (const auto& event : events) out.push_back({event.x, event.y});
  return out;
}

// A node with a destination channel that the test reads.
template <class Node>
struct Wired {
  Node node;
  // Has to be declared before handle, whose initializer reads it. The handle is weak, so this
  // member is what keeps the channel alive for the test.
  std::shared_ptr<vessa::Channel<Batch>> out = std::make_shared<vessa::Channel<Batch>>();
  std::any handle = std::weak_ptr<vessa::Channel<Batch>>(out);

  Wired() { EXPECT_TRUE(node.addDestination(&handle)); }

  // The shared pointer is a temporary, so after the call the test holds no reference to the batch
  // and the node is free to change it in place.
  void feed(std::vector<DvsEvent> events) {
    feedShared(std::make_shared<std::vector<DvsEvent>>(std::move(events)));
  }
  void feedShared(const Batch& batch) {
    // The pointer form of any_cast gives null on a type mismatch, so Batch has to be exactly the
    // type the node's input channel carries.
    auto* channel = std::any_cast<std::weak_ptr<vessa::Channel<Batch>>>(node.getInputChannel());
    channel->lock()->send(batch);
  }
  // The events of the one batch a step forwarded; none when it sent nothing.
  std::vector<DvsEvent> step() {
    // Takes one batch and then asks for another: a node that sent one batch for each queued one,
    // instead of merging them, fails here. An empty result stands for silence, since a batch
    // without events is itself a failure.
    node.apply();
    auto batch = out->tryReceive();
    EXPECT_FALSE(out->tryReceive().has_value()) << "at most one batch per step";
    if (batch) EXPECT_FALSE((*batch)->empty()) << "a batch without events went out";
    return batch ? **batch : std::vector<DvsEvent>{};
  }
  // Whether a step sent anything at all.
  bool stepSends() {
    node.apply();
    return out->tryReceive().has_value();
  }
};

struct RoiCase {
  const char* name;
  // Corners are signed although event coordinates are unsigned, so a region may begin below 0.
  std::int32_t xtl, ytl, xbr, ybr;
  const char* message;  // empty: accepted
};

class CropValidation : public testing::TestWithParam<RoiCase> {};

TEST_P(CropValidation, RefusesCornersThatSpanNoRegionWithTheirText) {
  const auto& c = GetParam();
  Wired<EventCropNode<DvsEvent>> crop;
  if (std::string(c.message).empty()) {
    EXPECT_NO_THROW(crop.node.setROI(c.xtl, c.ytl, c.xbr, c.ybr));
    return;
  }
  try {
    crop.node.setROI(c.xtl, c.ytl, c.xbr, c.ybr);
    FAIL() << "accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), c.message);
  }
  // A refused region changes nothing: the node still passes everything.
  crop.feed({at(0, 0), at(500, 500)});
  // (500, 500) lies beyond the corners of every refused case, and the unchanged coordinates also
  // show that no offset was stored.
  EXPECT_EQ(coordinates(crop.step()), (std::vector<Xy>{{0, 0}, {500, 500}}));
}

// With both pairs wrong, the columns are the ones reported. Equal corners are refused, and because
// the border belongs to the region, the smallest accepted one, (0, 0) to (1, 1), covers two
// columns and two rows.
INSTANTIATE_TEST_SUITE_P(
    Corners, CropValidation,
    testing::Values(RoiCase{"EqualColumns", 10, 20, 10, 30,
                            "First column (xtl = 10) is greater (or equal) than last column (xbr = 10)\n"},
                    RoiCase{"SwappedRows", 0, 30, 10, 20,
                            "First row (ytl = 30) is greater (or equal) than last row (ybr = 20)\n"},
                    RoiCase{"BothWrongReportsColumns", 20, 40, 10, 30,
                            "First column (xtl = 20) is greater (or equal) than last column (xbr = 10)\n"},
                    RoiCase{"EqualRows", 0, 7, 1, 7,
                            "First row (ytl = 7) is greater (or equal) than last row (ybr = 7)\n"},
                    RoiCase{"NegativeColumns", -3, 0, -5, 1,
                            "First column (xtl = -3) is greater (or equal) than last column (xbr = -5)\n"},
                    RoiCase{"Valid", 10, 20, 30, 40, ""}, RoiCase{"OnePixelWide", 0, 0, 1, 1, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventCropNode, KeepsTheBorderAndMovesEventsToTheRegionsCorner) {
  Wired<EventCropNode<DvsEvent>> crop;
  crop.node.setROI(10, 20, 30, 40);
  // The region covers x 10 to 30 and y 20 to 40, borders included. Four events lie one step
  // outside, one on each side. The kept ones have the corner subtracted, so (30, 40) becomes (20,
  // 20).
  crop.feed({at(10, 20, true, 7), at(9, 20), at(30, 40), at(31, 40), at(20, 19), at(20, 41), at(15, 25)});
  const auto out = crop.step();
  EXPECT_EQ(coordinates(out), (std::vector<Xy>{{0, 0}, {20, 20}, {5, 5}}));
  EXPECT_TRUE(out[0].polarity);
  EXPECT_EQ(out[0].timestamp, 7);
}

// A lone batch nobody else holds is changed in place; one that another node
// (here the test) still holds is left as it was.
TEST(CameraEventNodes, ChangeNoBatchThatIsHeldElsewhere) {
  const auto held =
      std::make_shared<std::vector<DvsEvent>>(std::vector<DvsEvent>{at(12, 22), at(1, 1), at(40, 30)});
  Wired<EventCropNode<DvsEvent>> crop;
  crop.node.setROI(10, 20, 30, 40);
  Wired<EventDecimateNode<DvsEvent>> decimate;
  decimate.node.setDecimationFraction(2, 1);
  Wired<EventRescaleNode<DvsEvent>> rescale;
  rescale.node.setRescalingCoefficients(2.0, 4.0);
  crop.feedShared(held);
  decimate.feedShared(held);
  rescale.feedShared(held);
  // Crop keeps (12, 22) and moves it to (2, 2). Decimation by 2 keeps the first and third events.
  // Rescaling divides y by 2 and x by 4, so (12, 22) becomes (3, 11) and (1, 1) is cut to (0, 0).
  EXPECT_EQ(coordinates(crop.step()), (std::vector<Xy>{{2, 2}}));
  EXPECT_EQ(coordinates(decimate.step()), (std::vector<Xy>{{12, 22}, {40, 30}}));
  EXPECT_EQ(coordinates(rescale.step()), (std::vector<Xy>{{3, 11}, {0, 0}, {10, 15}}));
  // All three nodes were given this same batch, so a change made in place by one of them would
  // show here.
  EXPECT_EQ(coordinates(*held), (std::vector<Xy>{{12, 22}, {1, 1}, {40, 30}}));
}

TEST(EventCropNode, ThePredicateKeepsTheRegionWithItsBorder) {
  const auto inside = detail::eventCropPredicate<DvsEvent>(10, 20, 30, 40);
  EXPECT_TRUE(inside(at(10, 20)));
  EXPECT_TRUE(inside(at(30, 40)));
  EXPECT_FALSE(inside(at(9, 20)));
  EXPECT_FALSE(inside(at(10, 19)));
  EXPECT_FALSE(inside(at(31, 40)));
  EXPECT_FALSE(inside(at(30, 41)));
  // The corner has to be compared as a signed number. Converted to 16 unsigned bits, -5 would be
  // 65531 and the event at 0 would fall outside.
  EXPECT_TRUE(detail::eventCropPredicate<DvsEvent>(-5, -5, 0, 0)(at(0, 0)));
}

TEST(CameraEventNodes, PassOnALoneBatchNobodyElseHoldsWithoutCopying) {
  Wired<EventRescaleNode<DvsEvent>> rescale;
  rescale.node.setRescalingCoefficients(2.0, 2.0);
  auto batch = std::make_shared<std::vector<DvsEvent>>(std::vector<DvsEvent>{at(4, 6)});
  const auto* vector = batch.get();
  // Gives up the test's reference while sending. A copy left in batch would make it a batch held
  // elsewhere, which the node must not change in place. The raw address is kept for the comparison
  // alone.
  rescale.feedShared(std::exchange(batch, nullptr));
  // Calls apply() directly, because step() returns a copy of the events and would hide which
  // vector was sent.
  rescale.node.apply();
  const auto out = rescale.out->tryReceive();
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->get(), vector);
  EXPECT_EQ(coordinates(**out), (std::vector<Xy>{{2, 3}}));
}

TEST(EventCropNode, ANegativeCornerMovesEventsUp) {
  Wired<EventCropNode<DvsEvent>> crop;
  crop.node.setROI(-5, -5, 5, 5);
  crop.feed({at(0, 0), at(5, 5), at(6, 0)});
  // Subtracting a corner of -5 adds 5, so (5, 5) becomes (10, 10). The event at (6, 0) is one
  // column past the region.
  EXPECT_EQ(coordinates(crop.step()), (std::vector<Xy>{{5, 5}, {10, 10}}));
}

TEST(EventCropNode, ResetPassesEverythingUnchanged) {
  Wired<EventCropNode<DvsEvent>> crop;
  crop.node.setROI(10, 20, 30, 40);
  crop.node.reset();
  // The two extremes of the 16-bit range show that neither the old region nor its offset remains.
  crop.feed({at(0, 0), at(65535, 65535)});
  EXPECT_EQ(coordinates(crop.step()), (std::vector<Xy>{{0, 0}, {65535, 65535}}));
}

// No region is set, so all events pass. The empty batch between the others must not end the merge
// early.
TEST(EventCropNode, MergesQueuedBatchesInOrder) {
  Wired<EventCropNode<DvsEvent>> crop;
  crop.feed({at(1, 1)});
  crop.feed({});
  crop.feed({at(2, 2), at(3, 3)});
  EXPECT_EQ(coordinates(crop.step()), (std::vector<Xy>{{1, 1}, {2, 2}, {3, 3}}));
}

struct FractionCase {
  const char* name;
  std::uint64_t M, L;
  const char* message;               // empty: accepted
  std::vector<std::size_t> passing;  // indices of ten events 0..9 that pass
};

class DecimateFraction : public testing::TestWithParam<FractionCase> {};

TEST_P(DecimateFraction, ValidatesAndPassesOneEventInEveryMOverL) {
  const auto& c = GetParam();
  Wired<EventDecimateNode<DvsEvent>> decimate;
  decimate.node.setDecimationFraction(4, 1);  // something to keep when refused
  if (std::string(c.message).empty()) {
    decimate.node.setDecimationFraction(c.M, c.L);
  } else {
    try {
      decimate.node.setDecimationFraction(c.M, c.L);
      FAIL() << "accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
  std::vector<DvsEvent> ten;
  // The x coordinate holds the event's index, so the output shows which events passed.
  for (std::uint16_t i = 0; i < 10; ++i) ten.push_back(at(i, 0));
  decimate.feed(ten);
  std::vector<Xy> expected;
  for (auto i : c.passing) expected.push_back({static_cast<std::uint16_t>(i), 0});
  EXPECT_EQ(coordinates(decimate.step()), expected);
}

// One event passes in every M / L, divided in whole numbers: 10 / 3 and 7 / 2 both give 3, and 9 /
// 2 gives 4. Refused rows expect 0, 4, 8, the result of the 4 over 1 set beforehand. A zero has
// its own message even in 0 over 5, where M is also smaller than L.
INSTANTIATE_TEST_SUITE_P(
    Fractions, DecimateFraction,
    testing::Values(
        FractionCase{"TenOverThree", 10, 3, "", {0, 3, 6, 9}},
        FractionCase{"SevenOverTwo", 7, 2, "", {0, 3, 6, 9}},
        FractionCase{"FiveOverFive", 5, 5, "", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        FractionCase{"NineOverTwo", 9, 2, "", {0, 4, 8}},
        FractionCase{
            "SmallerM",
            2,
            3,
            "The number of points where the decimation is performed (M = 2) is smaller than the number of "
            "points that are being selected!(L = 3).\n",
            {0, 4, 8}},
        FractionCase{"ZeroM", 0, 5, "Neither values in setDecimationFunction can be zero!", {0, 4, 8}},
        FractionCase{"ZeroL", 5, 0, "Neither values in setDecimationFunction can be zero!", {0, 4, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventDecimateNode, ANewNodePassesEveryEvent) {
  Wired<EventDecimateNode<DvsEvent>> decimate;
  decimate.feed({at(0, 0), at(1, 0), at(2, 0)});
  EXPECT_EQ(coordinates(decimate.step()), (std::vector<Xy>{{0, 0}, {1, 0}, {2, 0}}));
}

TEST(EventDecimateNode, TheCountRunsAcrossStepsAndRestartsWithANewFraction) {
  Wired<EventDecimateNode<DvsEvent>> decimate;
  decimate.node.setDecimationFraction(10, 3);
  decimate.feed({at(0, 0), at(1, 0)});
  EXPECT_EQ(coordinates(decimate.step()), (std::vector<Xy>{{0, 0}}));
  // Two events have been counted so far, so event 2 is skipped and event 3 passes, just as in a
  // single batch.
  decimate.feed({at(2, 0), at(3, 0)});
  EXPECT_EQ(coordinates(decimate.step()), (std::vector<Xy>{{3, 0}}));
  decimate.feed({at(4, 0)});
  EXPECT_TRUE(decimate.step().empty());
  // Setting the same fraction again restarts the count, so event 5 passes. A count that ran on
  // would have picked event 6 next.
  decimate.node.setDecimationFraction(10, 3);
  decimate.feed({at(5, 0), at(6, 0)});
  EXPECT_EQ(coordinates(decimate.step()), (std::vector<Xy>{{5, 0}}));
  // Goes back to passing each event, not merely to a fresh count with the old fraction.
  decimate.node.reset();
  decimate.feed({at(7, 0), at(8, 0)});
  EXPECT_EQ(coordinates(decimate.step()), (std::vector<Xy>{{7, 0}, {8, 0}}));
}

struct RescaleCase {
  const char* name;
  // The first coefficient divides y and the second divides x, the reverse of the order in Xy.
  double first, second;
  Xy in, out;
};

class Rescale : public testing::TestWithParam<RescaleCase> {};

TEST_P(Rescale, DividesYByTheFirstAndXByTheSecondKeepingSixteenBits) {
  const auto& c = GetParam();
  Wired<EventRescaleNode<DvsEvent>> rescale;
  rescale.node.setRescalingCoefficients(c.first, c.second);
  // The set polarity and the negative timestamp are there to show that rescaling changes nothing
  // but the coordinates.
  rescale.feed({at(c.in.x, c.in.y, true, -4)});
  const auto out = rescale.step();
  ASSERT_EQ(out.size(), 1U);
  EXPECT_EQ((Xy{out[0].x, out[0].y}), c.out);
  EXPECT_TRUE(out[0].polarity);
  EXPECT_EQ(out[0].timestamp, -4);
}

const double infinity = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// 40000 / 0.5 = 80000 wraps to 80000 - 65536 = 14464, and 101 / 2 = 50.5 is cut to 50. 9 / 1e-300
// saturates at 0x7FFFFFFF, whose low 16 bits are 0xFFFF.
INSTANTIATE_TEST_SUITE_P(
    Coefficients, Rescale,
    testing::Values(RescaleCase{"TwoAndFour", 2.0, 4.0, {100, 100}, {25, 50}},
                    RescaleCase{"HalfWrapsAtSixteenBits", 0.5, 0.5, {40000, 100}, {14464, 200}},
                    RescaleCase{"TruncatesTowardZero", 2.0, 2.0, {101, 7}, {50, 3}},
                    RescaleCase{"One", 1.0, 1.0, {65535, 3}, {65535, 3}},
                    // Beyond the language's conversions: saturated to the
                    // signed 32-bit range, then 16 bits.
                    RescaleCase{"TinyDivisorSaturates", 1e-300, 1e-300, {9, 9}, {0xFFFF, 0xFFFF}}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCoefficients {
  const char* name;
  double first, second;
  const char* message;
};

class RefusedRescale : public testing::TestWithParam<RefusedCoefficients> {};

// Such coefficients would put every event at 0 or 65535; the node keeps the
// coefficients it had.
TEST_P(RefusedRescale, IsRefusedAndLeavesTheNodeUnchanged) {
  const auto& c = GetParam();
  Wired<EventRescaleNode<DvsEvent>> rescale;
  rescale.node.setRescalingCoefficients(2.0, 4.0);
  // This node throws invalid_argument, which is not a runtime_error like the errors of the crop
  // and decimate nodes. Another type would escape the catch and fail the test.
  try {
    rescale.node.setRescalingCoefficients(c.first, c.second);
    FAIL() << "no error";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), c.message);
  }
  // Some refused pairs have one valid member, such as 1 with infinity. Storing that one before the
  // other was checked would give y = 100 here instead of 50.
  rescale.feed({at(100, 100)});
  EXPECT_EQ(coordinates(rescale.step()), (std::vector<Xy>{{25, 50}}));
}

// NaN compares false with every number, so a lone test for values at or below 0 would let it
// through. Negative zero equals zero and is refused, though the message keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Coefficients, RefusedRescale,
    testing::Values(
        RefusedCoefficients{"Zero", 0.0, 2.0,
                            "Rescaling coefficients must be finite and above 0 (first = 0, second = 2)"},
        RefusedCoefficients{"NegativeZero", 2.0, -0.0,
                            "Rescaling coefficients must be finite and above 0 (first = 2, second = -0)"},
        RefusedCoefficients{"Negative", -1.0, -1.0,
                            "Rescaling coefficients must be finite and above 0 (first = -1, second = -1)"},
        RefusedCoefficients{"NotANumber", notANumber, 1.0,
                            "Rescaling coefficients must be finite and above 0 (first = nan, second = 1)"},
        RefusedCoefficients{"Infinite", 1.0, infinity,
                            "Rescaling coefficients must be finite and above 0 (first = 1, second = inf)"},
        RefusedCoefficients{
            "NegativeInfinite", -infinity, 0.5,
            "Rescaling coefficients must be finite and above 0 (first = -inf, second = 0.5)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventRescaleNode, ResetRestoresOne) {
  Wired<EventRescaleNode<DvsEvent>> rescale;
  rescale.node.setRescalingCoefficients(3.0, 3.0);
  rescale.node.reset();
  rescale.feed({at(7, 9)});
  rescale.feed({at(1, 2)});
  // With 3 still in force, (7, 9) would come out as (2, 3).
  EXPECT_EQ(coordinates(rescale.step()), (std::vector<Xy>{{7, 9}, {1, 2}}));
  EXPECT_TRUE(rescale.step().empty());
}

// A step with no event to pass on sends nothing: not when nothing was
// queued, not for queued batches without events, not when the node kept none
// of the events; so an idle running graph sends nothing, and a sink that
// nobody drains does not fill up with empty batches.
template <class Node>
class SilentWhenNothingPasses : public testing::Test {};
using CameraNodes =
    testing::Types<EventCropNode<DvsEvent>, EventDecimateNode<DvsEvent>, EventRescaleNode<DvsEvent>>;
// Runs the same test on all three node types, so it can rely only on what they share when new: an
// event passes unchanged.
TYPED_TEST_SUITE(SilentWhenNothingPasses, CameraNodes);

TYPED_TEST(SilentWhenNothingPasses, StepsSendNothingUntilAnEventPasses) {
  Wired<TypeParam> wired;
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(wired.stepSends()) << "step " << i;
  wired.feed({});
  wired.feed({});
  EXPECT_FALSE(wired.stepSends());
  wired.feed({at(4, 6)});
  EXPECT_EQ(coordinates(wired.step()), (std::vector<Xy>{{4, 6}}));
  // The input was used up by the step before, so the same batch must not go out twice.
  EXPECT_FALSE(wired.stepSends());
}

// A step that passes no event still drops the entries of destinations that
// are gone: a node that stays idle does not keep the sinks it fed, whether
// nothing was queued or only a batch without events.
template <class Node>
class IdleNodeDestinations : public testing::Test {};
TYPED_TEST_SUITE(IdleNodeDestinations, CameraNodes);

TYPED_TEST(IdleNodeDestinations, AStepWithoutEventsDropsTheDestroyedOnes) {
  // The using-declaration makes destinationCount() callable from the test through a derived type,
  // even where the node keeps it protected.
  struct Probe : TypeParam {
    using TypeParam::destinationCount;
  };
  Probe node;
  const auto destination = [&node] {
    auto channel = std::make_shared<vessa::Channel<Batch>>();
    // The handle is gone once the lambda returns, so the node has to take what it needs from it
    // during addDestination().
    const std::any handle = std::weak_ptr<vessa::Channel<Batch>>(channel);
    EXPECT_TRUE(node.addDestination(&handle));
    return channel;
  };
  const auto kept = destination();
  auto goneFirst = destination();
  auto goneNext = destination();
  ASSERT_EQ(node.destinationCount(), 3u);
  // Drops the last strong reference, which destroys the channel and leaves the node with an
  // expired entry for the next apply() to remove.
  goneFirst.reset();
  node.apply();
  EXPECT_EQ(node.destinationCount(), 2u) << "after a step with nothing queued";
  goneNext.reset();
  auto* input = std::any_cast<std::weak_ptr<vessa::Channel<Batch>>>(node.getInputChannel());
  input->lock()->send(std::make_shared<std::vector<DvsEvent>>());
  node.apply();
  EXPECT_EQ(node.destinationCount(), 1u) << "after a step with a batch without events";
  EXPECT_FALSE(kept->tryReceive().has_value());
  // After both removals the remaining destination still has to work, so dropping entries must not
  // disturb the ones that are kept.
  input->lock()->send(std::make_shared<std::vector<DvsEvent>>(std::vector<DvsEvent>{at(4, 6)}));
  node.apply();
  const auto received = kept->tryReceive();
  ASSERT_TRUE(received.has_value());
  EXPECT_EQ(coordinates(**received), (std::vector<Xy>{{4, 6}}));
}

TEST(EventCropNode, AStepThatKeepsNoEventSendsNothing) {
  Wired<EventCropNode<DvsEvent>> crop;
  crop.node.setROI(10, 10, 20, 20);
  crop.feed({at(0, 0), at(30, 30)});
  // The step has events to read but both lie outside the region. The later event at (15, 12) is
  // inside and moves by the corner to (5, 2).
  EXPECT_FALSE(crop.stepSends());
  crop.feed({at(0, 0), at(15, 12)});
  EXPECT_EQ(coordinates(crop.step()), (std::vector<Xy>{{5, 2}}));
}

TEST(RescalingCoefficient, DividesThePairs) {
  // 346 / 128 and 260 / 128 are exact in binary because the divisor is a power of two, so the
  // doubles can be compared for equality.
  EXPECT_EQ(rescalingCoefficient(346, 260, 128, 128), (std::pair<double, double>{2.703125, 2.03125}));
  // Zero divisors raise no error and follow floating-point rules: 1 / 0 is infinite and 0 / 0 is
  // not a number. setRescalingCoefficients() refuses both values.
  const auto [a, b] = rescalingCoefficient(1, 0, 0, 0);
  EXPECT_TRUE(std::isinf(a));
  EXPECT_TRUE(std::isnan(b));
}

TEST(CameraEventNodes, HaveTheirRegisteredNames) {
  // The registered name is its own text, not the C++ spelling: EventCropNode<DvsEvent> is known as
  // DvsEventCrop, with the event type in front and no template brackets.
  EXPECT_EQ(ruvex::registeredName<EventCropNode<DvsEvent>>(), "graph::nodes::DvsEventCrop");
  EXPECT_EQ(ruvex::registeredName<EventDecimateNode<DvsEvent>>(), "graph::nodes::DvsEventDecimate");
  EXPECT_EQ(ruvex::registeredName<EventRescaleNode<DvsEvent>>(), "graph::nodes::DvsEventRescale");
  EXPECT_EQ(ruvex::registeredName<DvsEvent>(), "camera::event::DvsEvent");
}

}  // namespace
}  // namespace graph::nodes
