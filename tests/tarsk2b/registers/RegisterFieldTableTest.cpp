// Every field of every register word, one at a time: the field is set to a
// value other than its default (wider than the field where it has room, so
// that a field one bit too wide or too narrow shows) and the whole word is
// compared with the word that the bit tables give.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "tarsk2b/registers/RegisterGenerators.h"

namespace tarsk2b::event {
namespace {

using C = configuration::TarskConfiguration;
using configuration::NeuronConfig;

// The helpers hand back a reference into the configuration itself, so an assignment such as
// layer(c).leakEnable = true changes the object that the test then passes to the generator.
// Returning by value would leave every layer case testing the defaults.
configuration::CnnLayerConfig& layer(C& c) { return c.cnnLayers[0]; }
// Uses the same index 0 that the wrappers below read from factoryConfig.cnnLayers. A case that
// changed another layer would be compared against an untouched register.
configuration::CnnLayerFactoryConfig& factory(C& c) { return c.factoryConfig.cnnLayers[0]; }
// The debug settings keep their layers in a member of another name, cnnLayersConfig. Index 0 again
// has to agree with kernel8, bias5 and neuron13 below.
configuration::CnnLayerDebugConfig& debug(C& c) { return c.debugConfig.cnnLayersConfig[0]; }
// For a case whose input is an argument of the generator and not a configuration field, as with
// neuron4OfLayer0x1A. The test calls its change function unconditionally, so such a case needs a
// function that does nothing and not a null pointer.
void unchanged(C&) {}

using RegisterGenerator = std::uint16_t (*)(const C&);

// One register word of a whole configuration, per generator.
std::uint16_t dvsConf0(const C& c) { return generateDvsRegisterDvsConf0(c.dvsLayer); }
// The origin sits in bits 1-7 and the pooling flag in bit 0: an origin of 0xFF shifted left by one
// and cut to eight bits gives 0xFE. Pooling 2 sets bit 0, while pooling 4 leaves it clear because
// that setting is carried by snsConf1.
std::uint16_t sampConf0(const C& c) { return generateDvsRegisterSampConf0(c.dvsLayer); }
// Same layout as sampConf0 for the y axis, so a generator that read x by mistake would return the
// default word and fail.
std::uint16_t sampConf1(const C& c) { return generateDvsRegisterSampConf1(c.dvsLayer); }
// The cut fills bits 1-7 and the mirror flag bit 0. A cut of 0xD5 gives 0xAA, its top bit dropped
// by the shift; the mirror case expects 0xFF because the default cut already fills bits 1-7.
std::uint16_t sampConf2(const C& c) { return generateDvsRegisterSampConf2(c.dvsLayer); }
std::uint16_t sampConf3(const C& c) { return generateDvsRegisterSampConf3(c.dvsLayer); }
// Two destination layers share the byte, the second in bits 4-7 and the first in bits 0-3. The
// test value 0x1E is five bits long, so only its low four arrive: 0xE0 for one and 0x0E for the
// other.
std::uint16_t dvsConf1(const C& c) { return generateDvsRegisterDvsConf1(c.dvsLayer); }
// Takes the sensor layer like its neighbours, yet its one case expects the fixed word 0xA9 with
// several layer fields changed.
std::uint16_t dvsConf2(const C& c) { return generateDvsRegisterDvsConf2(c.dvsLayer); }
std::uint16_t dvsDelay(const C& c) { return generateDvsRegisterDvsDelay(c.factoryConfig.dvs); }
// Each nibble holds one current control, P4 above P3. Setting one to 0x1F keeps 0xF in its own
// nibble and the default in the other, hence 0xF3 and 0x8F.
std::uint16_t snsConf0(const C& c) { return generateDvsRegisterSnsConf0(c.factoryConfig.dvs); }
// Built from two parts of the configuration: the pooling and pass-through flags come from the
// sensor layer, the low four bits from the factory settings. The default word is 0x1B, so clearing
// passSensorEvents leaves 0x0B and a P5 of 0x14 leaves 0x14, where bit 4 is the flag and not part
// of P5.
std::uint16_t snsConf1(const C& c) { return generateDvsRegisterSnsConf1(c.dvsLayer, c.factoryConfig.dvs); }
std::uint16_t snsConf2(const C& c) { return generateDvsRegisterSnsConf2(c.debugConfig.dvs); }
std::uint16_t snsConf3(const C& c) { return generateDvsRegisterSnsConf3(c.factoryConfig.dvs); }
// Mixes debug flags in bits 7 and 6 with a six-bit factory current. Startup flag 1 is on by
// default, which is why the current case expects 0xBF: 0x7F cut to 0x3F, plus 0x80.
std::uint16_t snsConf4(const C& c) {
  return generateDvsRegisterSnsConf4(c.factoryConfig.dvs, c.debugConfig.dvs);
}
std::uint16_t snsConf5(const C& c) {
  return generateDvsRegisterSnsConf5(c.factoryConfig.dvs, c.debugConfig.dvs);
}
// Bit 7 is on by default and the current defaults to 0x3C, so the default word is 0xBC. A current
// of 0x41 loses bit 6 and arrives as 1, giving 0x81; were it not cut, it would switch on the
// sensorSelPulse bit and give 0xC1.
std::uint16_t snsConf6(const C& c) {
  return generateDvsRegisterSnsConf6(c.factoryConfig.dvs, c.debugConfig.dvs);
}
std::uint16_t snsConf7(const C& c) {
  return generateDvsRegisterSnsConf7(c.factoryConfig.dvs, c.debugConfig.dvs);
}
// The default word is 0x18, a handshake delay of 6 in bits 2-4. A delay of 0x0D is cut to 5 and
// gives 0x14. The channel count is encoded and not copied: 0 puts 3 into bits 5-6, and 3 puts 2
// there.
std::uint16_t iiConf0(const C& c) { return generateIIRegisterIiConf0(c.factoryConfig); }
// The three-bit decoder delay sits above five single flags. The default word 0x58 is a delay of 2
// with concatEnable and ioPinPullDownEnable on, so those two cases clear a bit (0x48 and 0x50)
// while the other three flags each set one.
std::uint16_t iiConf1(const C& c) {
  return generateIIRegisterIiConf1(c.debugConfig.inputInterface, c.factoryConfig);
}
// From the top: two bits of stride, three of vertical padding, three of horizontal padding. A
// padding of 0x0D keeps its low three bits, 5, which gives 0x28 for y and 0x05 for x; a stride of
// 8 is encoded as 3.
std::uint16_t kernel0(const C& c) { return generateLCRegisterKernel0(c.cnnLayers[0]); }
// The kernel size is stored less one in bits 2-5: 0x1B becomes 0x1A, is cut to 0xA and shifted to
// 0x28. A size of 0 wraps round to all ones, 0x3C, and must not reach the bits beside it.
std::uint16_t kernel1(const C& c) { return generateLCRegisterKernel1(c.cnnLayers[0]); }
// Low byte of the input feature count less one: 0x2AB becomes 0x2AA, so 0xAA here, and the
// remaining 2 goes to kernel3.
std::uint16_t kernel2(const C& c) { return generateLCRegisterKernel2(c.cnnLayers[0]); }
// The top two bits of the input feature count less one lie below the output width less one. A
// width of 0 wraps to 0x3F and shifts to 0xFC, leaving the two feature bits clear.
std::uint16_t kernel3(const C& c) { return generateLCRegisterKernel3(c.cnnLayers[0]); }
// The output feature count less one is split differently from the input count: its low two bits go
// to bits 6-7 here and the upper eight to kernel5. For 0x2AA that is 2, so 0x80, and then 0xAA.
// The low six bits hold the output height less one: 0x56 gives 0x55, cut to 0x15.
std::uint16_t kernel4(const C& c) { return generateLCRegisterKernel4(c.cnnLayers[0]); }
std::uint16_t kernel5(const C& c) { return generateLCRegisterKernel5(c.cnnLayers[0]); }
// A six-bit clock pulse in bits 1-6 with the skip flag in bit 0. The default pulse accounts for
// the 0x40 in the skip case, 0x41.
std::uint16_t kernel6(const C& c) { return generateLCRegisterKernel6(c.factoryConfig.cnnLayers[0]); }
// Two bits of read timing above six of clock setup. A macroRead of 7 is cut to 3 and joins the
// default setup 0x10 as 0xD0; a setup of 0x7F is cut to 0x3F and joins the default timing 1 as
// 0x7F.
std::uint16_t kernel7(const C& c) { return generateLCRegisterKernel7(c.factoryConfig.cnnLayers[0]); }
// Debug settings only: a timing in bits 6-7, which defaults to 1 and so adds 0x40 to both scan
// cases. The timing case uses 6, cut to 2, for 0x80.
std::uint16_t kernel8(const C& c) { return generateLCRegisterKernel8(c.debugConfig.cnnLayersConfig[0]); }
// The leak flag is bit 6, directly above the six-bit output width less one. Width 0 wraps to 0x3F
// and must stop short of the flag.
std::uint16_t bias0(const C& c) { return generateLCRegisterBias0(c.cnnLayers[0]); }
// Same shape as bias0 for the height, but bit 6 is a factory setting here, which is why this
// generator takes both the layer and the factory layer.
std::uint16_t bias1(const C& c) {
  return generateLCRegisterBias1(c.cnnLayers[0], c.factoryConfig.cnnLayers[0]);
}
// The bias block splits the output feature count at bit 8, unlike kernel4 and kernel5: the low
// byte of 0x2AA here and its top two bits in bias3.
std::uint16_t bias2(const C& c) { return generateLCRegisterBias2(c.cnnLayers[0]); }
// Shares one byte between the factory clock setup, bits 2-7, and the top two feature bits. The
// feature case expects 0x82: 2 from 0x2AA, plus the default setup of 0x20 shifted to 0x80.
std::uint16_t bias3(const C& c) {
  return generateLCRegisterBias3(c.cnnLayers[0], c.factoryConfig.cnnLayers[0]);
}
// Here the pulse lies above the read timing, the other way round from kernel7. A pulse of 0x7F
// gives 0xFC plus the default timing 1, 0xFD; a timing of 6 is cut to 2 and gives 0x42 with the
// default pulse.
std::uint16_t bias4(const C& c) { return generateLCRegisterBias4(c.factoryConfig.cnnLayers[0]); }
// The timing is in bits 2-3 here, not in bits 6-7 as in kernel8 and neuron13. A timing of 7 is cut
// to 3 and gives 0x0C; the scan flag adds bit 0 to the default 0x04.
std::uint16_t bias5(const C& c) { return generateLCRegisterBias5(c.debugConfig.cnnLayersConfig[0]); }
// Holds the first destination's layer and the pooling of both destinations; the second
// destination's layer is in neuron4. A pooling of 8 is encoded as 3 in each two-bit field, 0x0C
// for the second and 0x03 for the first.
std::uint16_t neuron0(const C& c) { return generateLCRegisterNeuron0(c.cnnLayers[0]); }
std::uint16_t neuron1(const C& c) { return generateLCRegisterNeuron1(c.cnnLayers[0]); }
// Two ten-bit feature shifts run across neuron1 to neuron3. This word takes the top two bits of
// the first, 2 for 0x2AB, and the low six of the second: 0x2B shifted by two gives 0xAC. Unlike
// the feature counts, shifts are stored without subtracting one.
std::uint16_t neuron2(const C& c) { return generateLCRegisterNeuron2(c.cnnLayers[0]); }
// The low four bits finish the second feature shift, 0x2AB >> 6 = 0xA. The three enable flags
// follow directly above, so a shift that was not cut could switch a destination on.
std::uint16_t neuron3(const C& c) { return generateLCRegisterNeuron3(c.cnnLayers[0]); }
// The layer's own index is not in the configuration, so the generator takes it as a second
// argument; 0 keeps it out of the destination case.
std::uint16_t neuron4(const C& c) { return generateLCRegisterNeuron4(c.cnnLayers[0], 0); }
// Passes an index wider than the four-bit field: 0x1A keeps 0xA and lands in the upper nibble,
// 0xA0. The cut is what this wrapper is for, so the index needs bit 4 set.
std::uint16_t neuron4OfLayer0x1A(const C& c) { return generateLCRegisterNeuron4(c.cnnLayers[0], 0x1A); }
// Splits the output feature count at bit 2 as kernel4 does, but the low six bits carry the width
// where kernel4 carries the height.
std::uint16_t neuron5(const C& c) { return generateLCRegisterNeuron5(c.cnnLayers[0]); }
std::uint16_t neuron6(const C& c) { return generateLCRegisterNeuron6(c.cnnLayers[0]); }
// The thresholds are signed 16-bit values split over two registers, low byte first. The test value
// -21555 is 0xABCD in two's complement, so 0xCD is expected here and 0xAB in neuron8; a sign
// extension left in the high word would make it 0xFFAB.
std::uint16_t neuron7(const C& c) { return generateLCRegisterNeuron7(c.cnnLayers[0]); }
std::uint16_t neuron8(const C& c) { return generateLCRegisterNeuron8(c.cnnLayers[0]); }
std::uint16_t neuron9(const C& c) { return generateLCRegisterNeuron9(c.cnnLayers[0]); }
std::uint16_t neuron10(const C& c) { return generateLCRegisterNeuron10(c.cnnLayers[0]); }
// The six-bit factory setup sits above two flags from different places: bit 1 is a factory setting
// and bit 0, returnToZero, belongs to the layer.
std::uint16_t neuron11(const C& c) {
  return generateLCRegisterNeuron11(c.cnnLayers[0], c.factoryConfig.cnnLayers[0]);
}
std::uint16_t neuron12(const C& c) { return generateLCRegisterNeuron12(c.factoryConfig.cnnLayers[0]); }
std::uint16_t neuron13(const C& c) { return generateLCRegisterNeuron13(c.debugConfig.cnnLayersConfig[0]); }
std::uint16_t threshold0(const C& c) { return generateRORegisterThreshold0(c.readout); }
std::uint16_t threshold1(const C& c) { return generateRORegisterThreshold1(c.readout); }
// Only bit 1, lowPassFilter32Not16, is on by default, so the other cases of this register carry an
// extra 0x02 and switching it off leaves 0x00. The selection and interpretation fields are two
// bits wide: 6 is cut to 2, giving 0x82 and 0x0A.
std::uint16_t roConf(const C& c) { return generateRORegisterRoConf(c.readout, c.debugConfig.readout); }
std::uint16_t reqDelay(const C& c) { return generateRORegisterReqDelay(c.factoryConfig); }
std::uint16_t filter0(const C& c) { return generateDvsRegisterFilter0(c.factoryConfig.filter); }
// The default word 0x50 is the bypass flag in bit 6 plus a setup of 0x10. Clearing the bypass
// leaves 0x10, enabling the clock in bit 7 gives 0xD0, and a setup of 0x7F must be cut to 0x3F so
// that it does not overlap the bypass.
std::uint16_t filter1(const C& c) { return generateDvsRegisterFilter1(c.dvsFilter, c.factoryConfig.filter); }
std::uint16_t filter2(const C& c) { return generateDvsRegisterFilter2(c.dvsFilter); }
std::uint16_t filter3(const C& c) { return generateDvsRegisterFilter3(c.dvsFilter); }
// One monitor flag from the debug settings above two three-bit sizes, y over x, each 1 by default.
// A size of 0x0E is cut to 6, so y gives 0x61 and x gives 0x16.
std::uint16_t filter4(const C& c) { return generateDvsRegisterFilter4(c.dvsFilter, c.debugConfig.filter); }
std::uint16_t filter5(const C& c) { return generateDvsRegisterFilter5(c.debugConfig.filter); }

// One row of the table below: change one setting of a default configuration, generate one
// register, compare the whole word. A failing row therefore points at a single field of a single
// register.
struct FieldCase {
  // Becomes the last part of the GoogleTest name, so it must be unique in the table and use only
  // characters valid in an identifier.
  const char* name;
  // A plain function pointer, which is why generators with differing parameter lists are wrapped
  // above into functions of the whole configuration.
  RegisterGenerator generate;
  // Also a plain function pointer: the lambdas in the table convert to it only because they
  // capture nothing.
  void (*change)(C&);
  // The entire register, defaults of the other fields included. Changing a default in the
  // configuration therefore alters the expected words of the other cases on that register too.
  std::uint16_t expected;
};
using F = FieldCase;

class RegisterFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(RegisterFieldTest, PlacesTheFieldWhereTheBitTableSays) {
  // A new configuration for each case, so no change carries over from one row to the next.
  C config;
  GetParam().change(config);
  // The comparison covers all 16 bits, though the expected words use only the low eight. A field
  // in the upper nibble that was not cut, such as 0x1E << 4, shows as 0x1E0 where 0xE0 is
  // expected.
  EXPECT_EQ(GetParam().generate(config), GetParam().expected);
}

// To read a row, first work out the default word from the register's other rows. DvsConf0 defaults
// to 0x04, so its enable flags add a bit, whereas merge clears bit 2 and switching a channel off
// sets bit 0 or bit 1, those three being stored inverted. A new field needs a row of its own, and
// a new register a wrapper above as well.
INSTANTIATE_TEST_SUITE_P(
    Fields, RegisterFieldTest,
    testing::Values(
        F{"DvsConf0MonitorEnable", dvsConf0, [](C& c) { c.dvsLayer.monitorEnable = true; }, 0x84},
        F{"DvsConf0MonitorSensorEnable", dvsConf0, [](C& c) { c.dvsLayer.monitorSensorEnable = true; }, 0x44},
        F{"DvsConf0SecondDestinationEnable", dvsConf0, [](C& c) { c.dvsLayer.destinations[1].enable = true; },
          0x24},
        F{"DvsConf0FirstDestinationEnable", dvsConf0, [](C& c) { c.dvsLayer.destinations[0].enable = true; },
          0x14},
        F{"DvsConf0MirrorDiagonal", dvsConf0, [](C& c) { c.dvsLayer.mirrorDiagonal = true; }, 0x0C},
        F{"DvsConf0Merge", dvsConf0, [](C& c) { c.dvsLayer.merge = true; }, 0x00},
        F{"DvsConf0OnChannel", dvsConf0, [](C& c) { c.dvsLayer.onChannel = false; }, 0x05},
        F{"DvsConf0OffChannel", dvsConf0, [](C& c) { c.dvsLayer.offChannel = false; }, 0x06},
        F{"SampConf0OriginX", sampConf0, [](C& c) { c.dvsLayer.origin.x = 0xFF; }, 0xFE},
        F{"SampConf0PoolingXTwo", sampConf0, [](C& c) { c.dvsLayer.pooling.x = 2; }, 0x01},
        F{"SampConf0PoolingXFour", sampConf0, [](C& c) { c.dvsLayer.pooling.x = 4; }, 0x00},
        F{"SampConf1OriginY", sampConf1, [](C& c) { c.dvsLayer.origin.y = 0xFF; }, 0xFE},
        F{"SampConf1PoolingYTwo", sampConf1, [](C& c) { c.dvsLayer.pooling.y = 2; }, 0x01},
        F{"SampConf1PoolingYFour", sampConf1, [](C& c) { c.dvsLayer.pooling.y = 4; }, 0x00},
        F{"SampConf2CutX", sampConf2, [](C& c) { c.dvsLayer.cut.x = 0xD5; }, 0xAA},
        F{"SampConf2MirrorX", sampConf2, [](C& c) { c.dvsLayer.mirror.x = true; }, 0xFF},
        F{"SampConf3CutY", sampConf3, [](C& c) { c.dvsLayer.cut.y = 0xD5; }, 0xAA},
        F{"SampConf3MirrorY", sampConf3, [](C& c) { c.dvsLayer.mirror.y = true; }, 0xFF},
        F{"DvsConf1SecondDestinationLayer", dvsConf1, [](C& c) { c.dvsLayer.destinations[1].layer = 0x1E; },
          0xE0},
        F{"DvsConf1FirstDestinationLayer", dvsConf1, [](C& c) { c.dvsLayer.destinations[0].layer = 0x1E; },
          0x0E},
        F{"DvsConf2IsConstant", dvsConf2,
          [](C& c) {
            // These three changes reach other registers of the block: the monitor flag dvsConf0,
            // the origin sampConf0 and sampConf1, the destination dvsConf0 and dvsConf1. None of
            // them may show in this word.
            c.dvsLayer.monitorEnable = true;
            c.dvsLayer.origin = {5, 6};
            c.dvsLayer.destinations[0] = {true, 3};
          },
          0xA9},
        F{"DvsDelaySensorConfigTiming", dvsDelay, [](C& c) { c.factoryConfig.dvs.sensorConfigTiming = 0xA5; },
          0xA5},
        F{"SnsConf0CurrentControlP4", snsConf0, [](C& c) { c.factoryConfig.dvs.currentControlP4 = 0x1F; },
          0xF3},
        F{"SnsConf0CurrentControlP3", snsConf0, [](C& c) { c.factoryConfig.dvs.currentControlP3 = 0x1F; },
          0x8F},
        F{"SnsConf1PoolingYFour", snsConf1, [](C& c) { c.dvsLayer.pooling.y = 4; }, 0x5B},
        F{"SnsConf1PoolingXFour", snsConf1, [](C& c) { c.dvsLayer.pooling.x = 4; }, 0x3B},
        F{"SnsConf1PoolingTwo", snsConf1,
          [](C& c) {
            // Both axes at once: pooling by 2 leaves bits 5 and 6 clear, so the word stays at
            // 0x1B. Those bits stand for pooling by 4 only, as the 0x3B and 0x5B cases show;
            // pooling by 2 appears in bit 0 of sampConf0 and sampConf1.
            c.dvsLayer.pooling = {2, 2};
          },
          0x1B},
        F{"SnsConf1PassSensorEvents", snsConf1, [](C& c) { c.dvsLayer.passSensorEvents = false; }, 0x0B},
        F{"SnsConf1CurrentControlP5", snsConf1, [](C& c) { c.factoryConfig.dvs.currentControlP5 = 0x14; },
          0x14},
        F{"SnsConf2DigSensorTest", snsConf2, [](C& c) { c.debugConfig.dvs.digSensorTest = 0x1F; }, 0x0F},
        F{"SnsConf3CurrentControlP7", snsConf3, [](C& c) { c.factoryConfig.dvs.currentControlP7 = 0x1F; },
          0xF2},
        F{"SnsConf3CurrentControlP6", snsConf3, [](C& c) { c.factoryConfig.dvs.currentControlP6 = 0x1F; },
          0x2F},
        F{"SnsConf4SensorEnableStartup1", snsConf4,
          [](C& c) { c.debugConfig.dvs.sensorEnableStartup1 = false; }, 0x00},
        F{"SnsConf4SensorEnableStartup2", snsConf4,
          [](C& c) { c.debugConfig.dvs.sensorEnableStartup2 = true; }, 0xC0},
        F{"SnsConf4CurrentOut1", snsConf4, [](C& c) { c.factoryConfig.dvs.currentOut1 = 0x7F; }, 0xBF},
        F{"SnsConf5TestEnable", snsConf5, [](C& c) { c.debugConfig.dvs.testEnable = true; }, 0x7C},
        F{"SnsConf5CurrentOut2", snsConf5, [](C& c) { c.factoryConfig.dvs.currentOut2 = 0x7F; }, 0x3F},
        F{"SnsConf6SensorPulse", snsConf6, [](C& c) { c.debugConfig.dvs.sensorPulse = false; }, 0x3C},
        F{"SnsConf6SensorSelPulse", snsConf6, [](C& c) { c.debugConfig.dvs.sensorSelPulse = true; }, 0xFC},
        F{"SnsConf6CurrentOut3", snsConf6, [](C& c) { c.factoryConfig.dvs.currentOut3 = 0x41; }, 0x81},
        F{"SnsConf7ScanChainEnable", snsConf7, [](C& c) { c.debugConfig.dvs.scanChainEnable = true; }, 0x7C},
        F{"SnsConf7CurrentOut4", snsConf7, [](C& c) { c.factoryConfig.dvs.currentOut4 = 0x7F; }, 0x3F},
        F{"IiConf0OutNumChannelsZero", iiConf0, [](C& c) { c.factoryConfig.outNumChannels = 0; }, 0x78},
        F{"IiConf0OutNumChannelsThree", iiConf0, [](C& c) { c.factoryConfig.outNumChannels = 3; }, 0x58},
        F{"IiConf0DelayHandshakeToDecoder", iiConf0,
          [](C& c) { c.factoryConfig.delayHandshakeToDecoder = 0x0D; }, 0x14},
        F{"IiConf0S2pMonitorEnable", iiConf0, [](C& c) { c.factoryConfig.s2pMonitorEnable = true; }, 0x1A},
        F{"IiConf0MonitorInputEnable", iiConf0, [](C& c) { c.factoryConfig.monitorInputEnable = true; },
          0x19},
        F{"IiConf1DecoderDelay", iiConf1, [](C& c) { c.factoryConfig.decoderDelay = 0x0D; }, 0xB8},
        F{"IiConf1ConcatEnable", iiConf1, [](C& c) { c.factoryConfig.concatEnable = false; }, 0x48},
        F{"IiConf1IoPinPullDownEnable", iiConf1, [](C& c) { c.factoryConfig.ioPinPullDownEnable = false; },
          0x50},
        F{"IiConf1IoTestPinPullDownEnable", iiConf1,
          [](C& c) { c.factoryConfig.ioTestPinPullDownEnable = true; }, 0x5C},
        F{"IiConf1RouterScanChainEnable", iiConf1,
          [](C& c) { c.debugConfig.inputInterface.routerScanChainEnable = true; }, 0x5A},
        F{"IiConf1InInterfaceScanChainEnable", iiConf1,
          [](C& c) { c.debugConfig.inputInterface.inInterfaceScanChainEnable = true; }, 0x59},
        F{"Kernel0StrideX", kernel0, [](C& c) { layer(c).dimensions.stride.x = 8; }, 0xC0},
        F{"Kernel0PaddingY", kernel0, [](C& c) { layer(c).dimensions.padding.y = 0x0D; }, 0x28},
        F{"Kernel0PaddingX", kernel0, [](C& c) { layer(c).dimensions.padding.x = 0x0D; }, 0x05},
        F{"Kernel1KernelSize", kernel1, [](C& c) { layer(c).dimensions.kernelSize = 0x1B; }, 0x28},
        F{"Kernel1KernelSizeZero", kernel1, [](C& c) { layer(c).dimensions.kernelSize = 0; }, 0x3C},
        F{"Kernel1StrideY", kernel1, [](C& c) { layer(c).dimensions.stride.y = 8; }, 0x03},
        F{"Kernel2InputFeatures", kernel2, [](C& c) { layer(c).dimensions.inputShape.featureCount = 0x2AB; },
          0xAA},
        F{"Kernel3OutputSizeX", kernel3, [](C& c) { layer(c).dimensions.outputShape.size.x = 0; }, 0xFC},
        F{"Kernel3InputFeatures", kernel3, [](C& c) { layer(c).dimensions.inputShape.featureCount = 0x2AB; },
          0x02},
        F{"Kernel4OutputFeatures", kernel4,
          [](C& c) { layer(c).dimensions.outputShape.featureCount = 0x2AB; }, 0x80},
        F{"Kernel4OutputSizeY", kernel4, [](C& c) { layer(c).dimensions.outputShape.size.y = 0x56; }, 0x15},
        F{"Kernel5OutputFeatures", kernel5,
          [](C& c) { layer(c).dimensions.outputShape.featureCount = 0x2AB; }, 0xAA},
        F{"Kernel6ClockPulse", kernel6, [](C& c) { factory(c).kernel.clockPulse = 0x7F; }, 0x7E},
        F{"Kernel6SkipMemoryCell", kernel6, [](C& c) { factory(c).enableKernelSkipMemoryCell = true; }, 0x41},
        F{"Kernel7MacroRead", kernel7, [](C& c) { factory(c).kernel.macroRead = 7; }, 0xD0},
        F{"Kernel7ClockSetup", kernel7, [](C& c) { factory(c).kernel.clockSetup = 0x7F; }, 0x7F},
        F{"Kernel8BistReadTiming", kernel8, [](C& c) { debug(c).kernelBistReadTiming = 6; }, 0x80},
        F{"Kernel8DecoderScanEn", kernel8, [](C& c) { debug(c).decoderScanEn = true; }, 0x42},
        F{"Kernel8KernelScanEn", kernel8, [](C& c) { debug(c).kernelScanEn = true; }, 0x41},
        F{"Bias0LeakEnable", bias0, [](C& c) { layer(c).leakEnable = true; }, 0x40},
        F{"Bias0OutputSizeX", bias0, [](C& c) { layer(c).dimensions.outputShape.size.x = 0; }, 0x3F},
        F{"Bias1SkipMemoryCell", bias1, [](C& c) { factory(c).enableLeakSkipMemoryCell = true; }, 0x40},
        F{"Bias1OutputSizeY", bias1, [](C& c) { layer(c).dimensions.outputShape.size.y = 0; }, 0x3F},
        F{"Bias2OutputFeatures", bias2, [](C& c) { layer(c).dimensions.outputShape.featureCount = 0x2AB; },
          0xAA},
        F{"Bias3ClockSetup", bias3, [](C& c) { factory(c).leak.clockSetup = 0x7F; }, 0xFC},
        F{"Bias3OutputFeatures", bias3, [](C& c) { layer(c).dimensions.outputShape.featureCount = 0x2AB; },
          0x82},
        F{"Bias4ClockPulse", bias4, [](C& c) { factory(c).leak.clockPulse = 0x7F; }, 0xFD},
        F{"Bias4MacroRead", bias4, [](C& c) { factory(c).leak.macroRead = 6; }, 0x42},
        F{"Bias5BistReadTiming", bias5, [](C& c) { debug(c).leakBistReadTiming = 7; }, 0x0C},
        F{"Bias5LeakScanEn", bias5, [](C& c) { debug(c).leakScanEn = true; }, 0x05},
        F{"Neuron0FirstDestinationLayer", neuron0, [](C& c) { layer(c).destinations[0].layer = 0x1E; }, 0xE0},
        F{"Neuron0SecondDestinationPooling", neuron0, [](C& c) { layer(c).destinations[1].pooling = 8; },
          0x0C},
        F{"Neuron0FirstDestinationPooling", neuron0, [](C& c) { layer(c).destinations[0].pooling = 8; },
          0x03},
        F{"Neuron1FirstFeatureShift", neuron1, [](C& c) { layer(c).destinations[0].featureShift = 0x2AB; },
          0xAB},
        F{"Neuron2SecondFeatureShift", neuron2, [](C& c) { layer(c).destinations[1].featureShift = 0x2AB; },
          0xAC},
        F{"Neuron2FirstFeatureShift", neuron2, [](C& c) { layer(c).destinations[0].featureShift = 0x2AB; },
          0x02},
        F{"Neuron3MonitorEnable", neuron3, [](C& c) { layer(c).monitorEnable = true; }, 0x40},
        F{"Neuron3SecondDestinationEnable", neuron3, [](C& c) { layer(c).destinations[1].enable = true; },
          0x20},
        F{"Neuron3FirstDestinationEnable", neuron3, [](C& c) { layer(c).destinations[0].enable = true; },
          0x10},
        F{"Neuron3SecondFeatureShift", neuron3, [](C& c) { layer(c).destinations[1].featureShift = 0x2AB; },
          0x0A},
        F{"Neuron4SecondDestinationLayer", neuron4, [](C& c) { layer(c).destinations[1].layer = 0x1E; },
          0x0E},
        F{"Neuron4LayerIndex", neuron4OfLayer0x1A, unchanged, 0xA0},
        F{"Neuron5OutputFeatures", neuron5,
          [](C& c) { layer(c).dimensions.outputShape.featureCount = 0x2AB; }, 0x80},
        F{"Neuron5OutputSizeX", neuron5, [](C& c) { layer(c).dimensions.outputShape.size.x = 0x56; }, 0x15},
        F{"Neuron6OutputFeatures", neuron6,
          [](C& c) { layer(c).dimensions.outputShape.featureCount = 0x2AB; }, 0xAA},
        F{"Neuron7ThresholdHigh", neuron7, [](C& c) { layer(c).thresholdHigh = -21555; }, 0xCD},
        F{"Neuron8ThresholdHigh", neuron8, [](C& c) { layer(c).thresholdHigh = -21555; }, 0xAB},
        F{"Neuron9ThresholdLow", neuron9, [](C& c) { layer(c).thresholdLow = -21555; }, 0xCD},
        F{"Neuron10ThresholdLow", neuron10, [](C& c) { layer(c).thresholdLow = -21555; }, 0xAB},
        F{"Neuron11ClockSetup", neuron11, [](C& c) { factory(c).neuron.clockSetup = 0x7F; }, 0xFC},
        F{"Neuron11SkipMemoryDefect", neuron11, [](C& c) { factory(c).enableNeuronSkipMemoryDefect = true; },
          0x02},
        F{"Neuron11ReturnToZero", neuron11, [](C& c) { layer(c).returnToZero = true; }, 0x01},
        F{"Neuron12ClockPulse", neuron12, [](C& c) { factory(c).neuron.clockPulse = 0x7F; }, 0xFD},
        F{"Neuron12MacroRead", neuron12, [](C& c) { factory(c).neuron.macroRead = 6; }, 0x42},
        F{"Neuron13BistReadTiming", neuron13, [](C& c) { debug(c).neuronBistReadTiming = 6; }, 0x80},
        F{"Neuron13NeuronScanEn", neuron13, [](C& c) { debug(c).neuronScanEn = true; }, 0x41},
        F{"Threshold0", threshold0, [](C& c) { c.readout.threshold = 0xABCD; }, 0xCD},
        F{"Threshold1", threshold1, [](C& c) { c.readout.threshold = 0xABCD; }, 0xAB},
        F{"RoConfP2sInputSelection", roConf, [](C& c) { c.readout.p2sInputSelection = 6; }, 0x82},
        F{"RoConfReadoutScanEn", roConf, [](C& c) { c.debugConfig.readout.readoutScanEn = true; }, 0x22},
        F{"RoConfBypassEnable", roConf, [](C& c) { c.readout.bypassEnable = true; }, 0x12},
        F{"RoConfInputAddressInterpretation", roConf, [](C& c) { c.readout.inputAddressInterpretation = 6; },
          0x0A},
        F{"RoConfLowPassFilter32Not16", roConf, [](C& c) { c.readout.lowPassFilter32Not16 = false; }, 0x00},
        F{"RoConfLowPassFilterDisable", roConf, [](C& c) { c.readout.lowPassFilterDisable = true; }, 0x03},
        F{"ReqDelayOutDataRequestDelay", reqDelay, [](C& c) { c.factoryConfig.outDataRequestDelay = 0xA5; },
          0xA5},
        F{"Filter0ReadDataReadyTiming", filter0, [](C& c) { c.factoryConfig.filter.readDataReadyTiming = 6; },
          0x90},
        F{"Filter0ClkPulseTiming", filter0, [](C& c) { c.factoryConfig.filter.clkPulseTiming = 0x7F; }, 0x7F},
        F{"Filter1FilterClkEnable", filter1, [](C& c) { c.factoryConfig.filter.filterClkEnable = true; },
          0xD0},
        F{"Filter1FilterBypass", filter1, [](C& c) { c.dvsFilter.filterBypass = false; }, 0x10},
        F{"Filter1ClkSetupTiming", filter1, [](C& c) { c.factoryConfig.filter.clkSetupTiming = 0x7F; }, 0x7F},
        F{"Filter2Threshold", filter2, [](C& c) { c.dvsFilter.threashold = 0xABCD; }, 0xCD},
        F{"Filter3Threshold", filter3, [](C& c) { c.dvsFilter.threashold = 0xABCD; }, 0xAB},
        F{"Filter4MonitorEnable", filter4, [](C& c) { c.debugConfig.filter.monitorEnable = true; }, 0x91},
        F{"Filter4FilterSizeY", filter4, [](C& c) { c.dvsFilter.filterSize.y = 0x0E; }, 0x61},
        F{"Filter4FilterSizeX", filter4, [](C& c) { c.dvsFilter.filterSize.x = 0x0E; }, 0x16},
        F{"Filter5MonitorTag", filter5, [](C& c) { c.debugConfig.filter.monitorTag = 0x1B; }, 0x0B}),
    [](const auto& info) { return std::string(info.param.name); });

// The readout timing stream: each neuron's clock and reset delays, one field
// at a time, against all twelve registers. The defaults (4 and 7 in every
// neuron) make the registers 3C CF F3 over and over.
struct ReadoutFieldCase {
  // Index into factoryConfig.neurons, 0 to 15 in the table; the test uses it without a bounds
  // check.
  std::size_t neuron;
  // A pointer to member lets one test body write either delay. It can name any uint8_t member of
  // NeuronConfig, but the name generator below knows just two.
  std::uint8_t NeuronConfig::*field;
  // Four bits long for a three-bit field: 0xB must arrive as 3 and 0x8 as 0. For a reset delay, an
  // uncut bit 3 would land in the next neuron's clock delay, whose lowest bit is 0 by default.
  std::uint8_t value;
  // Element n is the low byte of readout register n. All twelve are listed so that a delay written
  // into another neuron's bits shows as well.
  std::array<std::uint8_t, 12> expected;
};

class ReadoutFieldTest : public testing::TestWithParam<ReadoutFieldCase> {};

// Each neuron takes six bits of a 96-bit stream, the clock delay in the lower three and the reset
// delay above it, and register n holds bits 8n to 8n+7. The default is 4 | 7 << 3 = 0x3C, so four
// neurons fill three registers and the pattern repeats.
TEST_P(ReadoutFieldTest, PlacesTheDelayInTheTimingStream) {
  C config;
  // The member access binds tighter than the .* operator, so GetParam().field is read first and
  // then applied to the chosen neuron.
  config.factoryConfig.neurons[GetParam().neuron].*GetParam().field = GetParam().value;
  const auto& f = config.factoryConfig;
  // The registers must be listed in stream order, because the position in this array is what ties
  // each word to its expected byte.
  const std::array<std::uint16_t, 12> words{
      generateRORegisterReadout0(f), generateRORegisterReadout1(f),  generateRORegisterReadout2(f),
      generateRORegisterReadout3(f), generateRORegisterReadout4(f),  generateRORegisterReadout5(f),
      generateRORegisterReadout6(f), generateRORegisterReadout7(f),  generateRORegisterReadout8(f),
      generateRORegisterReadout9(f), generateRORegisterReadout10(f), generateRORegisterReadout11(f)};
  // The table stores bytes, but std::array compares only with an array of the same element type.
  // Widening them also demands that the upper byte of each generated word is zero.
  std::array<std::uint16_t, 12> expected{};
  std::copy(GetParam().expected.begin(), GetParam().expected.end(), expected.begin());
  // Compares the twelve registers together, so one failure prints the whole stream and shows where
  // a misplaced delay went.
  EXPECT_EQ(words, expected);
}

// Rows come in pairs per neuron, clock delay and then reset delay. Neuron 1 straddles registers 0
// and 1: with a clock delay of 3 its six bits are 0x3B, whose low two fill the top of register 0
// (0xFC) and whose other four, 0xE, start register 1 (0xCE). Neurons 5, 9 and 13 repeat this
// three, six and nine registers further on.
INSTANTIATE_TEST_SUITE_P(
    Neurons, ReadoutFieldTest,
    testing::Values(
        ReadoutFieldCase{0,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0x3B, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{0,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x04, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{1,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0xFC, 0xCE, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{1,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x3C, 0xC1, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{2,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0x3C, 0xBF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{2,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x3C, 0x4F, 0xF0, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{3,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0x3C, 0xCF, 0xEF, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{3,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x3C, 0xCF, 0x13, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{4,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0x3C, 0xCF, 0xF3, 0x3B, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{4,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x3C, 0xCF, 0xF3, 0x04, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{5,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0x3C, 0xCF, 0xF3, 0xFC, 0xCE, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{5,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xC1, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{6,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xBF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{6,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0x4F, 0xF0, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{7,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xEF, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{7,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0x13, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{8,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3B, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{8,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x04, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{9,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0xFC, 0xCE, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{9,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xC1, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{10,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xBF, 0xF3, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{10,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0x4F, 0xF0, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{11,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xEF, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{11,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0x13, 0x3C, 0xCF, 0xF3}},
        ReadoutFieldCase{12,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3B, 0xCF, 0xF3}},
        ReadoutFieldCase{12,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x04, 0xCF, 0xF3}},
        ReadoutFieldCase{13,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0xFC, 0xCE, 0xF3}},
        ReadoutFieldCase{13,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xC1, 0xF3}},
        ReadoutFieldCase{14,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xBF, 0xF3}},
        ReadoutFieldCase{14,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0x4F, 0xF0}},
        ReadoutFieldCase{15,
                         &NeuronConfig::clockDelay,
                         0xB,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xEF}},
        ReadoutFieldCase{15,
                         &NeuronConfig::resetDelay,
                         0x8,
                         {0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0xF3, 0x3C, 0xCF, 0x13}}),
    [](const auto& info) {
      // Gives names such as Neuron3ClockDelay, unique while each neuron and field pair occurs
      // once. Anything other than clockDelay is labelled ResetDelay, so a third field, or a second
      // value for the same pair, needs a change here.
      return "Neuron" + std::to_string(info.param.neuron) +
             (info.param.field == &NeuronConfig::clockDelay ? "ClockDelay" : "ResetDelay");
    });

}  // namespace
}  // namespace tarsk2b::event
