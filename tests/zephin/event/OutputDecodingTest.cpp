// How words read back from the chip's memories become values and state
// events, region by region and at the regions' edges.

#include <gtest/gtest.h>

#include <cstdint>

#include "zephin/event/OutputDecoding.h"

namespace zephin::event {
namespace {

// A word as read back from an address, and the number it should become. The address alone decides
// how many bits count and whether they are signed.
struct MemoryWord {
  std::uint32_t address;
  std::uint32_t word;
  std::int32_t value;
};

class ZephinMemoryValueTest : public testing::TestWithParam<MemoryWord> {};

TEST_P(ZephinMemoryValueTest, WordTakesTheWidthAndSignOfItsRegion) {
  EXPECT_EQ(memoryValue(GetParam().address, GetParam().word), GetParam().value);
}

// The cases stand on both sides of region edges, with extra high bits to show that they are
// dropped. At 255 the low 16 bits are unsigned, so 0x1FFFF is 65535; at 256 one signed byte
// counts, so 0x1F0 is -16. The word 0x1280 is -128 at 32255 but 4736 one address later.
INSTANTIATE_TEST_SUITE_P(
    Regions, ZephinMemoryValueTest,
    testing::Values(MemoryWord{255, 0x0001FFFF, 65535}, MemoryWord{256, 0x000001F0, -16},
                    MemoryWord{32255, 0x00001280, -128}, MemoryWord{32256, 0x00001280, 4736},
                    MemoryWord{35271, 0x0000FFFF, -1}, MemoryWord{35272, 0x0000FFFF, 65535},
                    MemoryWord{38288, 0x0001FED4, -300}, MemoryWord{39295, 0x0001FED4, -300},
                    MemoryWord{39296, 0x0001FED4, 65236}, MemoryWord{75295, 0x00012345, 9029},
                    MemoryWord{75296, 0x000000FF, -1}, MemoryWord{147295, 0x000000FF, -1},
                    MemoryWord{147296, 0x000000FF, 255}));

// A word from one of the neuron state memories and the event it should become, neuron number
// included.
struct StateWord {
  std::uint32_t address;
  std::uint32_t word;
  OutputEvent event;
};

class ZephinNeuronStateTest : public testing::TestWithParam<StateWord> {};

TEST_P(ZephinNeuronStateTest, WordBecomesTheStateOfItsNeuron) {
  EXPECT_EQ(decodeNeuronState(GetParam().address, GetParam().word), GetParam().event);
}

// The neuron number is the distance from the start of the memory: 34265 - 34264 = 1. The last
// neuron of a memory still gives its state event, and one address further, as at 35272 or 42296,
// the word falls back to a plain memory value, decoded by region as above.
INSTANTIATE_TEST_SUITE_P(Memories, ZephinNeuronStateTest,
                         testing::Values(StateWord{34265, 0x0001FFFE, MembranePotential{1, -2}},
                                         StateWord{35271, 0x00000005, MembranePotential{1007, 5}},
                                         StateWord{35272, 0x00000005, MemoryValue{35272, 5}},
                                         StateWord{32259, 0x00008000, SynapticCurrent{3, -32768}},
                                         StateWord{33264, 0x00000007, ReservoirSynapticCurrent2{0, 7}},
                                         StateWord{34263, 0x00000007, ReservoirSynapticCurrent2{999, 7}},
                                         StateWord{41298, 0x000001FF, ReservoirSpike{2, 255}},
                                         StateWord{42295, 0x00000003, ReservoirSpike{999, 3}},
                                         StateWord{42296, 0x000001FF, MemoryValue{42296, 511}},
                                         StateWord{32255, 0x000001FF, MemoryValue{32255, -1}}));

}  // namespace
}  // namespace zephin::event
