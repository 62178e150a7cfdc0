// The configuration words, from the layouts' worked examples.

#include <gtest/gtest.h>

#include "helvo2/EventGenerators.h"

namespace helvo2 {
namespace {

using G = EventGenerators;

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
  EXPECT_EQ(G::genProgramR1LutEvent(1, 200, 3, destination), 0xA001234723u);
  EXPECT_EQ(G::genProgramR1LutEvent(0, 0, 0, Helvo2Destination{}), 0xA000000000u);
  EXPECT_EQ(G::genProgramDvsLutEvent(4095, destination), 0x9001234FFFu);
  EXPECT_EQ(G::genProgramDvsLutEvent(0, codeDestination(0x7FFFFF)), 0x97FFFFF000u);
  EXPECT_EQ(G::genInputSpikeEvent(destination), 0x2000001234u);
}

TEST(EventGeneratorsTest, FilterWords) {
  EXPECT_EQ(G::genProgramDvsFilterEvent(63, 511, 511), 0x8000FFFFFFu);
  EXPECT_EQ(G::genProgramDvsFilterEvent(1, 2, 3), 0x8000000000u | 3u << 15 | 2u << 6 | 1u);
}

TEST(EventGeneratorsTest, ParameterWords) {
  Helvo2Parameter parameter({"SOIF_GAIN_N", 3}, ParamGen::PG1, {});
  parameter.coarseValue = 5;
  parameter.fineValue = 255;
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
  EXPECT_EQ(G::genAerControlEvent(AercRegister{3}, 0xFFFFFFFF), 0x1FFFFFFFF3u);
}

TEST(EventGeneratorsTest, LatchWords) {
  EXPECT_EQ(G::genConfigLatchEvent(2, 17, Latch{5}), 0x5115u);
  EXPECT_EQ(G::genResetLatchesEvent(3, Latch{0}), 0x6000u);
  EXPECT_EQ(G::genResetLatchesEvent(1, Latch{14}), 0x200Eu);
  EXPECT_EQ(G::genConfigLatchEvent(3, 255, Latch{14}), 0x7FFEu);
}

}  // namespace
}  // namespace helvo2
