// The configuration words, from the layouts' worked examples.

#include <gtest/gtest.h>

#include <functional>

#include "helvo2/EventGenerators.h"

namespace helvo2 {
namespace {

using G = EventGenerators;

// Undoes toBits: cores in bits 0 to 3, then three magnitude bits and a sign bit for each hop, and
// the tag from bit 12. Code 0x1234 gives core 2, xHop 3, yHop 2 and tag 1. A sign bit over a zero
// magnitude is lost, since -0 is 0, so such a code would not come back.
Helvo2Destination codeDestination(std::uint64_t code) {
  // A destination whose toBits() is the given code (cores, hops, tag).
  Helvo2Destination d;
  for (int i = 0; i < 4; ++i) d.core[static_cast<std::size_t>(i)] = (code >> i) & 1;
  const int x = static_cast<int>((code >> 4) & 7);
  const int y = static_cast<int>((code >> 8) & 7);
  d.xHop = (code >> 7) & 1 ? -x : x;
  d.yHop = (code >> 11) & 1 ? -y : y;
  d.tag = static_cast<std::uint32_t>(code >> 12);
  return d;
}

// The neuron is split: its low four bits sit at the bottom and its high four at bit 10, with the
// synapse between them at bit 4. Core follows at 14, tag at 16 and configuration at 27. Neuron 53
// is 0x35, so 5 goes low and 3 goes to bit 10.
TEST(EventGeneratorsTest, CamWords) {
  EXPECT_EQ(G::genProgramCamEvent(2, 53, 7, 291, 1024), 0xE001238C75u);
  EXPECT_EQ(G::genProgramCamEvent(3, 255, 63, 2047, 2047), 0xFFFFFFFFFFu);
  EXPECT_EQ(G::genProgramCamEvent(0, 0, 0, 0, 0), 0xC000000000u);
  EXPECT_EQ(G::genProgramCamEvent(1, 0x10, 1, 1, 1),
            0xC000000000u | 1ull << 27 | 1ull << 16 | 1ull << 14 | 1ull << 10 | 1ull << 4);
}

TEST(EventGeneratorsTest, DestinationWords) {
  const auto destination = codeDestination(0x1234);
  ASSERT_EQ(destination.toBits(), 0x1234u);
  // The destination starts at bit 12. Below it, core 1 gives 0x400, neuron 200 shifted by two
  // gives 0x320 and tag index 3 fills the last two bits, together 0x723.
  EXPECT_EQ(G::genProgramR1LutEvent(1, 200, 3, destination), 0xA001234723u);
  EXPECT_EQ(G::genProgramR1LutEvent(0, 0, 0, Helvo2Destination{}), 0xA000000000u);
  EXPECT_EQ(G::genProgramDvsLutEvent(4095, destination), 0x9001234FFFu);
  EXPECT_EQ(G::genProgramDvsLutEvent(0, codeDestination(0x7FFFFF)), 0x97FFFFF000u);
  EXPECT_EQ(G::genInputSpikeEvent(destination), 0x2000001234u);
}

// Row in bits 0 to 5, x from bit 6 and y from bit 15. The largest values fill the low 24 bits
// without a gap.
TEST(EventGeneratorsTest, FilterWords) {
  EXPECT_EQ(G::genProgramDvsFilterEvent(63, 511, 511), 0x8000FFFFFFu);
  EXPECT_EQ(G::genProgramDvsFilterEvent(1, 2, 3), 0x8000000000u | 3u << 15 | 2u << 6 | 1u);
}

TEST(EventGeneratorsTest, ParameterWords) {
  Helvo2Parameter parameter({"SOIF_GAIN_N", 3}, ParamGen::PG1, {});
  parameter.coarseValue = 5;
  parameter.fineValue = 255;
  // Generator 1 gives 0x80000, branch 3 gives 0x3000, coarse 5 at bit 9 gives 0xA00, fine 255 at
  // bit 1 gives 0x1FE and type N sets bit 0.
  EXPECT_EQ(G::genParamGenEvent(parameter), 0x4000083BFFu);
  Helvo2Parameter p({"SOIF_DC_P", 9}, ParamGen::PG0, {});
  EXPECT_EQ(G::genParamGenEvent(p), 0x4000009000u);
  p.type = 'N';
  p.fineValue = 1;
  p.coarseValue = 1;
  EXPECT_EQ(G::genParamGenEvent(p), 0x4000009203u);
}

TEST(EventGeneratorsTest, RegisterWords) {
  EXPECT_EQ(G::genAerControlEvent(AercRegister{7}, 5), 0x1000000057u);
  EXPECT_EQ(G::genAerControlEvent(AercRegister{0}, 1), 0x1000000010u);
  // The register number takes the low four bits and the content the 32 above, so a full content
  // ends right below the marker at bit 36.
  EXPECT_EQ(G::genAerControlEvent(AercRegister{3}, 0xFFFFFFFF), 0x1FFFFFFFF3u);
}

// Both words put the latch in bits 0 to 3 and the core at bit 13. Bit 12 tells them apart: set for
// a config word, which also carries the neuron from bit 4, and clear for a reset.
TEST(EventGeneratorsTest, LatchWords) {
  EXPECT_EQ(G::genConfigLatchEvent(2, 17, Latch{5}), 0x5115u);
  EXPECT_EQ(G::genResetLatchesEvent(3, Latch{0}), 0x6000u);
  EXPECT_EQ(G::genResetLatchesEvent(1, Latch{14}), 0x200Eu);
  EXPECT_EQ(G::genConfigLatchEvent(3, 255, Latch{14}), 0x7FFEu);
}

struct RefusedCase {
  const char* text;
  // The call is kept for later because it throws; the test runs it inside its try block.
  std::function<std::uint64_t()> build;
};

class RefusedFields : public testing::TestWithParam<RefusedCase> {};

// An oversized field would change its neighbour's bits and still look like a valid word, so the
// generators must throw and name the field and value.
TEST_P(RefusedFields, ThrowInsteadOfSpillingIntoTheNextField) {
  try {
    GetParam().build();
    FAIL() << "accepted";
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), GetParam().text);
  }
}

// Starts from a parameter the generator accepts, so the one change made by the caller is what gets
// refused.
Helvo2Parameter parameterWith(const std::function<void(Helvo2Parameter&)>& change) {
  Helvo2Parameter parameter({"SOIF_GAIN_N", 3}, ParamGen::PG1, {});
  change(parameter);
  return parameter;
}

// Numeric fields are tried one past their limit. The parameter address is already in its shifted
// place, 0x83000 or 536576, so a stray bit 0 or bit 21 falls outside it and is refused. A bad type
// is reported by its character code, 88 for X.
INSTANTIATE_TEST_SUITE_P(
    Bounds, RefusedFields,
    testing::Values(
        RefusedCase{"genProgramCamEvent: core 4 is out of range",
                    [] { return G::genProgramCamEvent(4, 0, 0, 0, 0); }},
        RefusedCase{"genProgramCamEvent: neuron 256 is out of range",
                    [] { return G::genProgramCamEvent(0, 256, 0, 0, 0); }},
        RefusedCase{"genProgramCamEvent: synapse 64 is out of range",
                    [] { return G::genProgramCamEvent(0, 0, 64, 0, 0); }},
        RefusedCase{"genProgramCamEvent: tag 2048 is out of range",
                    [] { return G::genProgramCamEvent(0, 0, 0, 2048, 0); }},
        RefusedCase{"genProgramCamEvent: configuration 2048 is out of range",
                    [] { return G::genProgramCamEvent(0, 0, 0, 0, 2048); }},
        RefusedCase{"genProgramR1LutEvent: core 4 is out of range",
                    [] { return G::genProgramR1LutEvent(4, 0, 0, {}); }},
        RefusedCase{"genProgramR1LutEvent: neuron 256 is out of range",
                    [] { return G::genProgramR1LutEvent(0, 256, 0, {}); }},
        RefusedCase{"genProgramR1LutEvent: tag index 4 is out of range",
                    [] { return G::genProgramR1LutEvent(0, 0, 4, {}); }},
        RefusedCase{"genProgramDvsLutEvent: row 4096 is out of range",
                    [] { return G::genProgramDvsLutEvent(4096, {}); }},
        RefusedCase{"genProgramDvsFilterEvent: row 64 is out of range",
                    [] { return G::genProgramDvsFilterEvent(64, 0, 0); }},
        RefusedCase{"genProgramDvsFilterEvent: x 512 is out of range",
                    [] { return G::genProgramDvsFilterEvent(0, 512, 0); }},
        RefusedCase{"genProgramDvsFilterEvent: y 512 is out of range",
                    [] { return G::genProgramDvsFilterEvent(0, 0, 512); }},
        RefusedCase{"genParamGenEvent: address 536577 is out of range",
                    [] { return G::genParamGenEvent(parameterWith([](auto& p) { p._address |= 1; })); }},
        RefusedCase{
            "genParamGenEvent: address 2633728 is out of range",
            [] { return G::genParamGenEvent(parameterWith([](auto& p) { p._address |= 1u << 21; })); }},
        RefusedCase{"genParamGenEvent: type 88 is out of range",
                    [] { return G::genParamGenEvent(parameterWith([](auto& p) { p.type = 'X'; })); }},
        RefusedCase{"genParamGenEvent: coarse value 6 is out of range",
                    [] { return G::genParamGenEvent(parameterWith([](auto& p) { p.coarseValue = 6; })); }},
        RefusedCase{"genParamGenEvent: fine value 256 is out of range",
                    [] { return G::genParamGenEvent(parameterWith([](auto& p) { p.fineValue = 256; })); }},
        RefusedCase{"genConfigLatchEvent: core 4 is out of range",
                    [] { return G::genConfigLatchEvent(4, 0, Latch{1}); }},
        RefusedCase{"genConfigLatchEvent: neuron 256 is out of range",
                    [] { return G::genConfigLatchEvent(0, 256, Latch{1}); }},
        RefusedCase{"genResetLatchesEvent: core 4 is out of range",
                    [] { return G::genResetLatchesEvent(4, Latch{1}); }}));

// The other side of the bounds above: the limits themselves must pass. Keeping the other fields at
// zero shows where a single field begins and ends, as with x alone giving 0x7FC0.
TEST(EventGeneratorsTest, LargestFieldsAreAccepted) {
  EXPECT_EQ(G::genProgramR1LutEvent(3, 255, 3, {}), 0xA000000FFFu);
  EXPECT_EQ(G::genProgramDvsFilterEvent(0, 511, 0), 0x8000007FC0u);
  EXPECT_EQ(G::genProgramDvsFilterEvent(0, 0, 511), 0x8000FF8000u);
  EXPECT_EQ(G::genResetLatchesEvent(3, Latch{14}), 0x600Eu);
  EXPECT_EQ(G::genConfigLatchEvent(0, 255, Latch{0}), 0x1FF0u);
  // A lower-case p is accepted as a type and leaves bit 0 clear. Generator 2 gives 0x100000 and
  // branch 127 gives 0x7F000, the largest branch that stays below the generator bits.
  Helvo2Parameter top({"BAMPB", 127, 'p'}, ParamGen::PG2, {});
  top.fineValue = 255;
  top.coarseValue = 5;
  EXPECT_EQ(G::genParamGenEvent(top), 0x400017FBFEu);
}

}  // namespace
}  // namespace helvo2
