/*
 * Checks the functions that pack a TarskConfiguration into register words. Almost every check is
 * one row of data: the row edits a default-built configuration, calls a generator on it and
 * compares the word with a literal. The first table leaves the configuration alone and so fixes
 * the default words, while the second changes chosen fields to show where their bits land and what
 * happens at range ends. A plain test at the end covers the small value-to-code translations that
 * several of those words rely on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tarsk2b/registers/RegisterGenerators.h"

namespace tarsk2b::event {
namespace {

using configuration::TarskConfiguration;

// One row of a table. The name becomes part of the test name, so it may hold only letters, digits
// and underscores and must be unique within its table; RoConf can appear in both tables because
// their prefixes differ.
struct RegisterCase {
  const char* name;
  // Runs first and edits the configuration in place. Rows pass generic lambdas, whose auto&
  // becomes a mutable reference here and a const one in generate, so a generate lambda cannot
  // alter what it reads.
  std::function<void(TarskConfiguration&)> change;
  // Returns 16 bits although the registers are compared as bytes, which lets a row join two
  // registers as first << 8 | second and check a value split across them in one comparison.
  std::function<std::uint16_t(const TarskConfiguration&)> generate;
  std::uint16_t expected;
};

// Adds no state of its own; it exists to give both tables the same test body through GetParam().
class RegisterWordTest : public testing::TestWithParam<RegisterCase> {};

TEST_P(RegisterWordTest, GivesTheRegisterWord) {
  // Built anew for each row, so an edit made by one row cannot reach another. Fields a row does
  // not set keep their defaults and still count towards the expected word.
  TarskConfiguration config;
  GetParam().change(config);
  EXPECT_EQ(GetParam().generate(config), GetParam().expected);
}

// Used by the rows that check defaults; the configuration reaches the generator exactly as
// constructed.
const auto unchanged = [](TarskConfiguration&) {};
// These three helpers return references into the configuration passed in, so the result is valid
// only as long as that object. They read index 0, which is why the rows below must edit
// cnnLayers[0] for a change to show.
const auto& layer0(const TarskConfiguration& c) { return c.cnnLayers[0]; }
const auto& factory0(const TarskConfiguration& c) { return c.factoryConfig.cnnLayers[0]; }
const auto& debug0(const TarskConfiguration& c) { return c.debugConfig.cnnLayersConfig[0]; }

// Changing a default in the configuration changes the words here, even when the packing is
// untouched. The readout rows show a repeating pattern: 0x3C, 0xCF, 0xF3, read from the lowest bit
// in groups of three, gives 4, 7, 4, 7 and so on. Eight such groups fill exactly three bytes, so
// Readout11 equals Readout2.
INSTANTIATE_TEST_SUITE_P(
    Defaults, RegisterWordTest,
    testing::Values(
        RegisterCase{"DvsConf0", unchanged, [](auto& c) { return generateDvsRegisterDvsConf0(c.dvsLayer); },
                     0x04},
        RegisterCase{"SampConf0", unchanged, [](auto& c) { return generateDvsRegisterSampConf0(c.dvsLayer); },
                     0x00},
        RegisterCase{"SampConf2", unchanged, [](auto& c) { return generateDvsRegisterSampConf2(c.dvsLayer); },
                     0xFE},
        RegisterCase{"SampConf3", unchanged, [](auto& c) { return generateDvsRegisterSampConf3(c.dvsLayer); },
                     0xFE},
        RegisterCase{"DvsConf1", unchanged, [](auto& c) { return generateDvsRegisterDvsConf1(c.dvsLayer); },
                     0x00},
        RegisterCase{"DvsConf2", unchanged, [](auto& c) { return generateDvsRegisterDvsConf2(c.dvsLayer); },
                     0xA9},
        RegisterCase{"SnsConf0", unchanged,
                     [](auto& c) { return generateDvsRegisterSnsConf0(c.factoryConfig.dvs); }, 0x83},
        RegisterCase{"SnsConf1", unchanged,
                     [](auto& c) { return generateDvsRegisterSnsConf1(c.dvsLayer, c.factoryConfig.dvs); },
                     0x1B},
        RegisterCase{"SnsConf3", unchanged,
                     [](auto& c) { return generateDvsRegisterSnsConf3(c.factoryConfig.dvs); }, 0x22},
        RegisterCase{
            "SnsConf4", unchanged,
            [](auto& c) { return generateDvsRegisterSnsConf4(c.factoryConfig.dvs, c.debugConfig.dvs); },
            0x80},
        RegisterCase{
            "SnsConf5", unchanged,
            [](auto& c) { return generateDvsRegisterSnsConf5(c.factoryConfig.dvs, c.debugConfig.dvs); },
            0x3C},
        RegisterCase{
            "SnsConf6", unchanged,
            [](auto& c) { return generateDvsRegisterSnsConf6(c.factoryConfig.dvs, c.debugConfig.dvs); },
            0xBC},
        RegisterCase{
            "SnsConf7", unchanged,
            [](auto& c) { return generateDvsRegisterSnsConf7(c.factoryConfig.dvs, c.debugConfig.dvs); },
            0x3C},
        RegisterCase{"IiConf0", unchanged, [](auto& c) { return generateIIRegisterIiConf0(c.factoryConfig); },
                     0x18},
        RegisterCase{
            "IiConf1", unchanged,
            [](auto& c) { return generateIIRegisterIiConf1(c.debugConfig.inputInterface, c.factoryConfig); },
            0x58},
        RegisterCase{"Readout0", unchanged,
                     [](auto& c) { return generateRORegisterReadout0(c.factoryConfig); }, 0x3C},
        RegisterCase{"Readout1", unchanged,
                     [](auto& c) { return generateRORegisterReadout1(c.factoryConfig); }, 0xCF},
        RegisterCase{"Readout2", unchanged,
                     [](auto& c) { return generateRORegisterReadout2(c.factoryConfig); }, 0xF3},
        RegisterCase{"Readout11", unchanged,
                     [](auto& c) { return generateRORegisterReadout11(c.factoryConfig); }, 0xF3},
        RegisterCase{"RoConf", unchanged,
                     [](auto& c) { return generateRORegisterRoConf(c.readout, c.debugConfig.readout); },
                     0x02},
        RegisterCase{"ReqDelay", unchanged,
                     [](auto& c) { return generateRORegisterReqDelay(c.factoryConfig); }, 16},
        RegisterCase{"Kernel6", unchanged, [](auto& c) { return generateLCRegisterKernel6(factory0(c)); },
                     0x40},
        RegisterCase{"Kernel7", unchanged, [](auto& c) { return generateLCRegisterKernel7(factory0(c)); },
                     0x50},
        RegisterCase{"Kernel8", unchanged, [](auto& c) { return generateLCRegisterKernel8(debug0(c)); },
                     0x40},
        RegisterCase{"Bias3", unchanged,
                     [](auto& c) { return generateLCRegisterBias3(layer0(c), factory0(c)); }, 0x80},
        RegisterCase{"Bias4", unchanged, [](auto& c) { return generateLCRegisterBias4(factory0(c)); }, 0x41},
        RegisterCase{"Bias5", unchanged, [](auto& c) { return generateLCRegisterBias5(debug0(c)); }, 0x04},
        RegisterCase{"Neuron12", unchanged, [](auto& c) { return generateLCRegisterNeuron12(factory0(c)); },
                     0x41},
        RegisterCase{"Neuron13", unchanged, [](auto& c) { return generateLCRegisterNeuron13(debug0(c)); },
                     0x40},
        RegisterCase{"Filter0", unchanged,
                     [](auto& c) { return generateDvsRegisterFilter0(c.factoryConfig.filter); }, 0x50},
        RegisterCase{"Filter1", unchanged,
                     [](auto& c) { return generateDvsRegisterFilter1(c.dvsFilter, c.factoryConfig.filter); },
                     0x50},
        RegisterCase{"Filter2", unchanged, [](auto& c) { return generateDvsRegisterFilter2(c.dvsFilter); },
                     0x05},
        RegisterCase{"Filter4", unchanged,
                     [](auto& c) { return generateDvsRegisterFilter4(c.dvsFilter, c.debugConfig.filter); },
                     0x11},
        RegisterCase{"Filter5", unchanged,
                     [](auto& c) { return generateDvsRegisterFilter5(c.debugConfig.filter); }, 0x0A}),
    [](const auto& info) { return std::string(info.param.name); });

// Expected words include default bits as well as the edited fields, so compare a row with its
// counterpart in the defaults table before changing it. Where a field is set to its largest value,
// the row proves its full width fits but not the order of its neighbours.
INSTANTIATE_TEST_SUITE_P(
    Fields, RegisterWordTest,
    testing::Values(
        RegisterCase{"StrideEightCode", [](auto& c) { c.cnnLayers[0].dimensions.stride.x = 8; },
                     [](auto& c) { return generateLCRegisterKernel0(layer0(c)); }, 0xC0},
        RegisterCase{"StrideThreeGivesCodeZero",
                     [](auto& c) {
                       // A stride of 3 has no code and yields 0, the same as stride 1, so the top
                       // two bits stay clear. The kernel size is held less one: 16 becomes 15, and
                       // 15 << 2 is 0x3C.
                       c.cnnLayers[0].dimensions.stride.y = 3;
                       c.cnnLayers[0].dimensions.kernelSize = 16;
                     },
                     [](auto& c) { return generateLCRegisterKernel1(layer0(c)); }, 0x3C},
        RegisterCase{"PaddingAndStride",
                     [](auto& c) {
                       // Aggregate values follow member declaration order, so reordering the
                       // members changes what this row sets. Stride 4 has code 2, giving 0x80; the
                       // pair 5 and 2 packs as 2 << 3 | 5, or 0x15; together they make 0x95.
                       c.cnnLayers[0].dimensions = {{5, 2}, {4, 2}, 3, {}, {}};
                     },
                     [](auto& c) { return generateLCRegisterKernel0(layer0(c)); }, 0x95},
        RegisterCase{"FeatureCountZeroIsAllOnes",
                     [](auto& c) { c.cnnLayers[0].dimensions.inputShape.featureCount = 0; },
                     [](auto& c) { return generateLCRegisterKernel2(layer0(c)); }, 0xFF},
        RegisterCase{"Kernel3",
                     [](auto& c) {
                       // Both values are held less one: 1024 becomes 1023, whose bits above the
                       // low byte are 3, and 64 becomes 63. These fill two and six bits, hence
                       // 0xFF.
                       c.cnnLayers[0].dimensions.inputShape.featureCount = 1024;
                       c.cnnLayers[0].dimensions.outputShape.size.x = 64;
                     },
                     [](auto& c) { return generateLCRegisterKernel3(layer0(c)); }, 0xFF},
        RegisterCase{"Kernel4And5",
                     [](auto& c) {
                       // Feature count 0x2A is held as 0x29. Its low two bits, 01, become 0x40 in
                       // the first byte, and the rest, 0x29 >> 2, is 0x0A in the second. The
                       // height of 0 wraps to 0x3F, which completes 0x7F.
                       c.cnnLayers[0].dimensions.outputShape = {0x2A, {1, 0}};
                     },
                     [](auto& c) {
                       // The register named first takes the high byte of the joined word and the
                       // second takes the low byte. That is only this table's convention and says
                       // nothing about the byte order of the value being split.
                       return static_cast<std::uint16_t>(generateLCRegisterKernel4(layer0(c)) << 8 |
                                                         generateLCRegisterKernel5(layer0(c)));
                     },
                     0x7F0A},
        RegisterCase{"Neuron1", [](auto& c) { c.cnnLayers[0].destinations[0].featureShift = 1023; },
                     [](auto& c) { return generateLCRegisterNeuron1(layer0(c)); }, 0xFF},
        RegisterCase{"Neuron2",
                     [](auto& c) {
                       // Each shift of 1023 needs ten bits and so crosses registers: this byte
                       // holds the top two bits of the first destination's shift and the low six
                       // of the second's.
                       c.cnnLayers[0].destinations = {{{0, false, 1023, 1}, {0, false, 1023, 1}}};
                     },
                     [](auto& c) { return generateLCRegisterNeuron2(layer0(c)); }, 0xFF},
        RegisterCase{"Neuron3",
                     [](auto& c) {
                       // The remaining four bits of the second shift, 1023 >> 6, give 0x0F. The
                       // two flags set to true add 0x50, while the second destination's false
                       // enable adds nothing.
                       c.cnnLayers[0].destinations = {{{0, true, 0, 1}, {0, false, 1023, 1}}};
                       c.cnnLayers[0].monitorEnable = true;
                     },
                     [](auto& c) { return generateLCRegisterNeuron3(layer0(c)); }, 0x5F},
        RegisterCase{"Neuron0",
                     [](auto& c) {
                       // Pooling is stored as its code, not its value: 8 becomes 3 and 2 becomes
                       // 1. The word is 1 << 6 | 3 << 4 | 7, or 0x77; the second destination's
                       // layer 3 does not appear in it.
                       c.cnnLayers[0].destinations = {{{7, true, 0, 8}, {3, true, 0, 2}}};
                     },
                     [](auto& c) { return generateLCRegisterNeuron0(layer0(c)); }, 0x77},
        RegisterCase{"Neuron4OfLayerEight", [](auto& c) { c.cnnLayers[0].destinations[1].layer = 5; },
                     [](auto& c) { return generateLCRegisterNeuron4(layer0(c), 8); }, 0x85},
        RegisterCase{"ThresholdLowMinusOne", [](auto& c) { c.cnnLayers[0].thresholdLow = -1; },
                     [](auto& c) {
                       return static_cast<std::uint16_t>(generateLCRegisterNeuron9(layer0(c)) << 8 |
                                                         generateLCRegisterNeuron10(layer0(c)));
                     },
                     0xFFFF},
        RegisterCase{"ThresholdLowMinimum", [](auto& c) { c.cnnLayers[0].thresholdLow = -32768; },
                     [](auto& c) {
                       // As a 16-bit two's complement number -32768 is 0x8000. Neuron9 holds the
                       // low byte, 0x00, and Neuron10 the high byte, 0x80, so unlike -1 this value
                       // reveals swapped bytes.
                       return static_cast<std::uint16_t>(generateLCRegisterNeuron9(layer0(c)) << 8 |
                                                         generateLCRegisterNeuron10(layer0(c)));
                     },
                     0x0080},
        RegisterCase{"ThresholdHigh", [](auto& c) { c.cnnLayers[0].thresholdHigh = 0x1234; },
                     [](auto& c) {
                       // The low byte comes first here too: Neuron7 is 0x34 and Neuron8 is 0x12.
                       return static_cast<std::uint16_t>(generateLCRegisterNeuron7(layer0(c)) << 8 |
                                                         generateLCRegisterNeuron8(layer0(c)));
                     },
                     0x3412},
        RegisterCase{"Neuron11",
                     [](auto& c) {
                       c.cnnLayers[0].returnToZero = true;
                       c.factoryConfig.cnnLayers[0].enableNeuronSkipMemoryDefect = true;
                       // 63 is the largest value for six bits; with the two flags above it, all
                       // eight bits are set.
                       c.factoryConfig.cnnLayers[0].neuron.clockSetup = 63;
                     },
                     [](auto& c) { return generateLCRegisterNeuron11(layer0(c), factory0(c)); }, 0xFF},
        RegisterCase{"Neuron5And6",
                     [](auto& c) {
                       // Count 0x3FE is held as 0x3FD: its low two bits, 01, give 0x40 in Neuron5,
                       // and 0x3FD >> 2 fills Neuron6 with 0xFF. The width of 64 becomes 63,
                       // adding 0x3F to Neuron5.
                       c.cnnLayers[0].dimensions.outputShape = {0x3FE, {64, 1}};
                     },
                     [](auto& c) {
                       return static_cast<std::uint16_t>(generateLCRegisterNeuron5(layer0(c)) << 8 |
                                                         generateLCRegisterNeuron6(layer0(c)));
                     },
                     0x7FFF},
        RegisterCase{"Bias0And1",
                     [](auto& c) {
                       c.cnnLayers[0].leakEnable = true;
                       // Sizes are held less one, so a width of 0 wraps to 0x3F in Bias0 and a
                       // height of 2 becomes 1 in Bias1. Each byte also carries a flag at 0x40;
                       // Bias0 is built from the layer alone, so its flag cannot come from the
                       // factory setting.
                       c.cnnLayers[0].dimensions.outputShape.size = {0, 2};
                       c.factoryConfig.cnnLayers[0].enableLeakSkipMemoryCell = true;
                     },
                     [](auto& c) {
                       return static_cast<std::uint16_t>(generateLCRegisterBias0(layer0(c)) << 8 |
                                                         generateLCRegisterBias1(layer0(c), factory0(c)));
                     },
                     0x7F41},
        RegisterCase{"Bias2And3", [](auto& c) { c.cnnLayers[0].dimensions.outputShape.featureCount = 0x301; },
                     [](auto& c) {
                       // Count 0x301 is held as 0x300, leaving 0x00 in Bias2 and 3 in the low bits
                       // of Bias3. The other 0x80 in Bias3 is already present by default.
                       return static_cast<std::uint16_t>(generateLCRegisterBias2(layer0(c)) << 8 |
                                                         generateLCRegisterBias3(layer0(c), factory0(c)));
                     },
                     0x0083},
        RegisterCase{"ImageModeAllSet",
                     [](auto& c) {
                       // Image mode bits are inverted: a true setting clears its bit. Turning
                       // merge on removes the default 0x04, so only 0x10 from the enabled first
                       // destination is left.
                       c.dvsLayer.merge = true;
                       c.dvsLayer.destinations[0].enable = true;
                     },
                     [](auto& c) { return generateDvsRegisterDvsConf0(c.dvsLayer); }, 0x10},
        RegisterCase{"ImageModeAllClear",
                     [](auto& c) {
                       // With both channels off and merge still false, all three mode bits are
                       // set, giving 0x07. Enabling the monitor adds 0x80.
                       c.dvsLayer.onChannel = false;
                       c.dvsLayer.offChannel = false;
                       c.dvsLayer.monitorEnable = true;
                     },
                     [](auto& c) { return generateDvsRegisterDvsConf0(c.dvsLayer); }, 0x87},
        RegisterCase{"SensorPoolingTwoAndOrigin",
                     [](auto& c) {
                       // Origins sit one bit up, above a flag meaning pooling by 2. For x that
                       // gives 10 << 1 | 1, or 0x15; for y it gives 20 << 1, or 0x28, with the
                       // flag clear because pooling by 4 is not recorded in this register.
                       c.dvsLayer.pooling = {2, 4};
                       c.dvsLayer.origin = {10, 20};
                     },
                     [](auto& c) {
                       return static_cast<std::uint16_t>(generateDvsRegisterSampConf0(c.dvsLayer) << 8 |
                                                         generateDvsRegisterSampConf1(c.dvsLayer));
                     },
                     0x1528},
        RegisterCase{"SensorPoolingFour",
                     [](auto& c) {
                       // Pooling by 4 shows up here instead: the y axis adds 0x40 to the default
                       // 0x1B, while pooling by 2 on x leaves this word unchanged.
                       c.dvsLayer.pooling = {2, 4};
                     },
                     [](auto& c) { return generateDvsRegisterSnsConf1(c.dvsLayer, c.factoryConfig.dvs); },
                     0x5B},
        RegisterCase{"SensorPoolingEightSetsNothing",
                     [](auto& c) {
                       // The sensor has no code for pooling by 8, unlike the CNN layers, so both
                       // words equal their defaults, 0x00 and 0x1B.
                       c.dvsLayer.pooling = {8, 8};
                     },
                     [](auto& c) {
                       return static_cast<std::uint16_t>(
                           generateDvsRegisterSampConf0(c.dvsLayer) << 8 |
                           generateDvsRegisterSnsConf1(c.dvsLayer, c.factoryConfig.dvs));
                     },
                     0x001B},
        RegisterCase{"DvsDestinationsLayers",
                     [](auto& c) {
                       // The word is 8 << 4 | 3: the second layer is written even though that
                       // destination is disabled, and the enable flags do not appear in this
                       // register.
                       c.dvsLayer.destinations = {{{true, 3}, {false, 8}}};
                     },
                     [](auto& c) { return generateDvsRegisterDvsConf1(c.dvsLayer); }, 0x83},
        RegisterCase{"SensorTest", [](auto& c) { c.debugConfig.dvs.digSensorTest = 9; },
                     [](auto& c) { return generateDvsRegisterSnsConf2(c.debugConfig.dvs); }, 0x09},
        RegisterCase{"OutNumChannelsZeroGivesThree", [](auto& c) { c.factoryConfig.outNumChannels = 0; },
                     [](auto& c) { return generateIIRegisterIiConf0(c.factoryConfig); }, 0x78},
        RegisterCase{"OutNumChannelsThreeGivesTwo",
                     [](auto& c) {
                       // The count is held less one, so 3 becomes 2 and adds 2 << 5, or 0x40, to
                       // the default 0x18; the monitor flag adds 0x02. In the row above, 0 wraps
                       // to 255, of which only two bits are kept, adding 0x60.
                       c.factoryConfig.outNumChannels = 3;
                       c.factoryConfig.s2pMonitorEnable = true;
                     },
                     [](auto& c) { return generateIIRegisterIiConf0(c.factoryConfig); }, 0x5A},
        RegisterCase{"AllReadoutDelaysSeven",
                     [](auto& c) {
                       c.factoryConfig.neurons.fill({7, 7});
                     },
                     [](auto& c) { return generateRORegisterReadout7(c.factoryConfig); }, 0xFF},
        RegisterCase{"ReadoutNeuronOneClockDelayStraddles",
                     [](auto& c) {
                       // The defaults are non-zero and would blur the result, so every delay is
                       // cleared first. This three-bit field starts at bit 6 of Readout0, so the
                       // value 4, binary 100, puts its only set bit into bit 0 of Readout1.
                       c.factoryConfig.neurons.fill({0, 0});
                       c.factoryConfig.neurons[1].clockDelay = 4;
                     },
                     [](auto& c) {
                       return static_cast<std::uint16_t>(generateRORegisterReadout0(c.factoryConfig) << 8 |
                                                         generateRORegisterReadout1(c.factoryConfig));
                     },
                     0x0001},
        RegisterCase{"ReadoutThreshold", [](auto& c) { c.readout.threshold = 0x1234; },
                     [](auto& c) {
                       return static_cast<std::uint16_t>(generateRORegisterThreshold0(c.readout) << 8 |
                                                         generateRORegisterThreshold1(c.readout));
                     },
                     0x3412},
        RegisterCase{"RoConf",
                     [](auto& c) {
                       // Filled by position, so the meaning of each value depends on the
                       // declaration order of the readout members. The scan flag comes from the
                       // separate debug settings, and both parts end up in one word.
                       c.readout = {0, true, false, 3, true, 2};
                       c.debugConfig.readout.readoutScanEn = true;
                     },
                     [](auto& c) { return generateRORegisterRoConf(c.readout, c.debugConfig.readout); },
                     0xBD},
        RegisterCase{"FilterThresholdHighByte", [](auto& c) { c.dvsFilter.threashold = 0xAB05; },
                     [](auto& c) { return generateDvsRegisterFilter3(c.dvsFilter); }, 0xAB},
        RegisterCase{"FilterSizes",
                     [](auto& c) {
                       c.dvsFilter.filterSize = {5, 6};
                     },
                     [](auto& c) {
                       // The debug argument is built in place, so this row ignores the
                       // configuration's own debug filter settings. Sizes 5 and 6 pack as 6 << 4 |
                       // 5, or 0x65, and the true flag adds 0x80.
                       return generateDvsRegisterFilter4(c.dvsFilter, {true, 0});
                     },
                     0xE5}),
    [](const auto& info) { return std::string(info.param.name); });

// The first pair spells out its type so that the type of the whole list can be deduced from it.
// Values without a code of their own give 0, which is also the code for 1, so a caller cannot tell
// the two apart from the result.
TEST(EncodingTablesTest, StrideAndPoolingCodes) {
  for (const auto& [value, code] : {std::pair<int, int>{1, 0},
                                    {2, 1},
                                    {4, 2},
                                    {8, 3},
                                    {0, 0},
                                    {3, 0},
                                    {5, 0},
                                    {6, 0},
                                    {7, 0},
                                    {9, 0},
                                    {16, 0}}) {
    // The input value is streamed into the message because all the pairs share these two lines and
    // a failure would not otherwise say which one it was.
    EXPECT_EQ(translateCNNStride(static_cast<std::uint8_t>(value)), code) << value;
    EXPECT_EQ(translateCNNPooling(static_cast<std::uint8_t>(value)), code) << value;
  }
  EXPECT_EQ(translateDvsPooling(2), 1);
  EXPECT_EQ(translateDvsPooling(4), 2);
  // This is where the sensor table departs from the CNN one, which maps 8 to 3.
  EXPECT_EQ(translateDvsPooling(8), 0);
  EXPECT_EQ(translateDvsPooling(1), 0);
  EXPECT_EQ(translateDvsPooling(3), 0);
  // One is subtracted in eight unsigned bits, so 0 wraps round to 255.
  EXPECT_EQ(translateOutNumChannels(0), 255);
  // The two false arguments set their bits and the true one in the middle clears bit 0, giving
  // 110.
  EXPECT_EQ(interpretImageMode(false, true, false), 0b110);
}

}  // namespace
}  // namespace tarsk2b::event
