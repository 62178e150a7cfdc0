/*
 * Packs configuration fields into the words of the chip's registers. Each generator is a pure
 * function of its arguments: it masks every field to its width, shifts it into place and joins the
 * fields with `|`, so the generators can be called in any order. The results are 16 bits wide but
 * use only the low eight. Values wider than a register are split over two or more generators,
 * which must agree on where the split lies. Out-of-range values are cut to their field or mapped
 * to a default code, not reported.
 */
#include "tarsk2b/registers/RegisterGenerators.h"

#include <array>

#include "chipkit/BitField.h"

namespace tarsk2b::event {

namespace {

// The low `width` bits of a value, placed at `shift`.
constexpr std::uint16_t place(unsigned value, unsigned width, unsigned shift) {
  // Masking comes before the shift, so an oversized value loses its upper bits instead of spilling
  // into the next field: place(9, 3, 3) keeps 1 and gives 8.
  return static_cast<std::uint16_t>(chipkit::bits(value, 0, width) << shift);
}

constexpr std::uint16_t flag(bool value, unsigned shift) {
  return static_cast<std::uint16_t>(unsigned{value} << shift);
}

// Counts and sizes are sent minus one, in unsigned arithmetic: 0 gives all
// ones in the register bits.
constexpr unsigned minusOne16(std::uint16_t value) { return static_cast<std::uint16_t>(value - 1u); }
// The cast back to 8 bits turns a size of 0 into 255. A 6-bit field then holds 63, the same as for
// a size of 64.
constexpr unsigned minusOne8(std::uint8_t value) { return static_cast<std::uint8_t>(value - 1u); }

// Callers split this value over Kernel2 and Kernel3, ten bits in all, which covers 1 to 1024
// features.
unsigned inputFeaturesMinusOne(const CnnLayerConfig& layer) {
  return minusOne16(layer.dimensions.inputShape.featureCount);
}
// The kernel, bias and neuron blocks all send this count, but they cut it at different bits, so a
// change to one split does not carry over to the others.
unsigned outputFeaturesMinusOne(const CnnLayerConfig& layer) {
  return minusOne16(layer.dimensions.outputShape.featureCount);
}
// Sent in a 6-bit field by its users, so widths from 1 to 64 have distinct codes.
unsigned outputSizeXMinusOne(const CnnLayerConfig& layer) {
  return minusOne8(layer.dimensions.outputShape.size.x);
}
unsigned outputSizeYMinusOne(const CnnLayerConfig& layer) {
  return minusOne8(layer.dimensions.outputShape.size.y);
}

// Stride and pooling codes of the CNN layers, indexed by the value minus 2.
constexpr std::array<std::uint8_t, 7> cnnCodes{1, 0, 2, 0, 0, 0, 3};

// Maps 2, 4 and 8 to 1, 2 and 3. Everything else gives 0, the code of 1, so an unsupported value
// such as 3 cannot be told apart from 1 in the register.
std::uint8_t cnnCode(std::uint8_t value) {
  // Guards both ends of the table: below 2 the index would be negative, above 8 it would run past
  // the seventh entry.
  if (value < 2 || value > 8) return 0;
  return cnnCodes[value - 2];
}

// Bits 8r to 8r+7 of the readout neurons' delay stream.
std::uint16_t readoutTimingByte(const FactoryConfig& factory, unsigned r) {
  // Each neuron supplies six stream bits, three of clockDelay and then three of resetDelay, lowest
  // bit first. Since 6 does not divide 8, a byte spans neurons. For r = 1 the stream bits are 8 to
  // 15: bit 8 is neuron 1's clockDelay bit 2, bits 9 to 11 its resetDelay, bits 12 to 14 neuron
  // 2's clockDelay and bit 15 the lowest bit of its resetDelay.
  unsigned byte = 0;
  for (unsigned bit = 0; bit < 8; ++bit) {
    const unsigned streamBit = 8 * r + bit;
    const auto& neuron = factory.neurons[streamBit / 6];
    const unsigned offset = streamBit % 6;
    const unsigned field = offset < 3 ? neuron.clockDelay : neuron.resetDelay;
    byte |= ((field >> (offset % 3)) & 1u) << bit;
  }
  return static_cast<std::uint16_t>(byte);
}

}  // namespace

std::uint8_t translateCNNStride(std::uint8_t stride) { return cnnCode(stride); }
std::uint8_t translateCNNPooling(std::uint8_t pooling) { return cnnCode(pooling); }

// Has its own mapping because 8 is no DVS code: it gives 0 here but 3 for a CNN layer. The result
// needs two bits.
std::uint8_t translateDvsPooling(std::uint8_t pooling) {
  if (pooling == 2) return 1;
  if (pooling == 4) return 2;
  return 0;
}

// The flags are inverted, and the third lands below the first but above the second. With only the
// second set the result is 4 + 2 = 6; with all three set it is 0.
std::uint8_t interpretImageMode(bool first, bool second, bool third) {
  return static_cast<std::uint8_t>(unsigned{!first} << 2 | unsigned{!third} << 1 | unsigned{!second});
}

// The caller keeps two bits, so 1 to 4 channels become 0 to 3. A count of 0 wraps to 255 and is
// sent as 3, like 4 channels.
std::uint8_t translateOutNumChannels(std::uint8_t count) { return static_cast<std::uint8_t>(count - 1u); }

// DVS block.

std::uint16_t generateDvsRegisterDvsConf0(const DvsLayerConfig& dvs) {
  // The image mode fills bits 0 to 2. Its arguments go in as merge, on, off, which puts the
  // inverted off flag in bit 1 and the inverted on flag in bit 0.
  return flag(dvs.monitorEnable, 7) | flag(dvs.monitorSensorEnable, 6) | flag(dvs.destinations[1].enable, 5) |
         flag(dvs.destinations[0].enable, 4) | flag(dvs.mirrorDiagonal, 3) |
         interpretImageMode(dvs.merge, dvs.onChannel, dvs.offChannel);
}

// A DVS pooling code spreads over two registers: its bit 0 here, its bit 1 in
// SnsConf1.
std::uint16_t generateDvsRegisterSampConf0(const DvsLayerConfig& dvs) {
  // An origin of 10 with pooling 2 gives 10 << 1 | 1 = 21. With pooling 4 the code is 2, so bit 0
  // stays clear and the word is 20.
  return place(dvs.origin.x, 7, 1) | place(translateDvsPooling(dvs.pooling.x), 1, 0);
}

std::uint16_t generateDvsRegisterSampConf1(const DvsLayerConfig& dvs) {
  return place(dvs.origin.y, 7, 1) | place(translateDvsPooling(dvs.pooling.y), 1, 0);
}

std::uint16_t generateDvsRegisterSampConf2(const DvsLayerConfig& dvs) {
  // The cut uses the same seven bits as the origin, but bit 0 holds the mirror flag here and not a
  // pooling bit.
  return place(dvs.cut.x, 7, 1) | flag(dvs.mirror.x, 0);
}

std::uint16_t generateDvsRegisterSampConf3(const DvsLayerConfig& dvs) {
  return place(dvs.cut.y, 7, 1) | flag(dvs.mirror.y, 0);
}

std::uint16_t generateDvsRegisterDvsConf1(const DvsLayerConfig& dvs) {
  // Destination 1 takes the upper half and destination 0 the lower, matching the order of their
  // enable flags in DvsConf0.
  return place(dvs.destinations[1].layer, 4, 4) | place(dvs.destinations[0].layer, 4, 0);
}

// The word is constant: no configuration setting changes it.
std::uint16_t generateDvsRegisterDvsConf2(const DvsLayerConfig&) { return 0xA9; }

std::uint16_t generateDvsRegisterDvsDelay(const DvsCoreFactoryConfig& factory) {
  return place(factory.sensorConfigTiming, 8, 0);
}

std::uint16_t generateDvsRegisterSnsConf0(const DvsCoreFactoryConfig& factory) {
  return place(factory.currentControlP4, 4, 4) | place(factory.currentControlP3, 4, 0);
}

std::uint16_t generateDvsRegisterSnsConf1(const DvsLayerConfig& dvs, const DvsCoreFactoryConfig& factory) {
  // Shifting the code right by one leaves the half that SampConf0 and SampConf1 omit. Only pooling
  // 4, code 2, sets these bits: bit 6 for y and bit 5 for x.
  return place(translateDvsPooling(dvs.pooling.y) >> 1, 1, 6) |
         place(translateDvsPooling(dvs.pooling.x) >> 1, 1, 5) | flag(dvs.passSensorEvents, 4) |
         place(factory.currentControlP5, 4, 0);
}

std::uint16_t generateDvsRegisterSnsConf2(const DvsDebugConfig& debug) {
  return place(debug.digSensorTest, 4, 0);
}

std::uint16_t generateDvsRegisterSnsConf3(const DvsCoreFactoryConfig& factory) {
  return place(factory.currentControlP7, 4, 4) | place(factory.currentControlP6, 4, 0);
}

std::uint16_t generateDvsRegisterSnsConf4(const DvsCoreFactoryConfig& factory, const DvsDebugConfig& debug) {
  // The 6-bit current leaves bits 6 and 7 free, which the debug flags use here and in the next
  // three words.
  return flag(debug.sensorEnableStartup1, 7) | flag(debug.sensorEnableStartup2, 6) |
         place(factory.currentOut1, 6, 0);
}

std::uint16_t generateDvsRegisterSnsConf5(const DvsCoreFactoryConfig& factory, const DvsDebugConfig& debug) {
  return flag(debug.testEnable, 6) | place(factory.currentOut2, 6, 0);
}

std::uint16_t generateDvsRegisterSnsConf6(const DvsCoreFactoryConfig& factory, const DvsDebugConfig& debug) {
  return flag(debug.sensorPulse, 7) | flag(debug.sensorSelPulse, 6) | place(factory.currentOut3, 6, 0);
}

std::uint16_t generateDvsRegisterSnsConf7(const DvsCoreFactoryConfig& factory, const DvsDebugConfig& debug) {
  return flag(debug.scanChainEnable, 6) | place(factory.currentOut4, 6, 0);
}

// Input-interface block.

std::uint16_t generateIIRegisterIiConf0(const FactoryConfig& factory) {
  // The channel count is translated before it is masked to two bits; s2pMonitorEnable and
  // monitorInputEnable fill the lowest two.
  return place(translateOutNumChannels(factory.outNumChannels), 2, 5) |
         place(factory.delayHandshakeToDecoder, 3, 2) | flag(factory.s2pMonitorEnable, 1) |
         flag(factory.monitorInputEnable, 0);
}

std::uint16_t generateIIRegisterIiConf1(const IIDebugConfig& debug, const FactoryConfig& factory) {
  return place(factory.decoderDelay, 3, 5) | flag(factory.concatEnable, 4) |
         flag(factory.ioPinPullDownEnable, 3) | flag(factory.ioTestPinPullDownEnable, 2) |
         flag(debug.routerScanChainEnable, 1) | flag(debug.inInterfaceScanChainEnable, 0);
}

// Kernel block.

std::uint16_t generateLCRegisterKernel0(const CnnLayerConfig& layer) {
  const auto& d = layer.dimensions;
  // Only the x stride is here; the y stride is in Kernel1. Stride 2 with padding 1 on both axes
  // gives 1 << 6 | 1 << 3 | 1 = 73. Paddings are sent as they are, so 7 is the largest that fits.
  return place(translateCNNStride(d.stride.x), 2, 6) | place(d.padding.y, 3, 3) | place(d.padding.x, 3, 0);
}

std::uint16_t generateLCRegisterKernel1(const CnnLayerConfig& layer) {
  const auto& d = layer.dimensions;
  // Kernel sizes 1 to 16 fit as 0 to 15. Size 3 with a y stride of 1 gives 2 << 2 | 0 = 8.
  return place(minusOne8(d.kernelSize), 4, 2) | place(translateCNNStride(d.stride.y), 2, 0);
}

std::uint16_t generateLCRegisterKernel2(const CnnLayerConfig& layer) {
  return place(inputFeaturesMinusOne(layer), 8, 0);
}

std::uint16_t generateLCRegisterKernel3(const CnnLayerConfig& layer) {
  // The top two bits of the input feature count join the width. For 300 features and width 16,
  // Kernel2 holds 299 & 255 = 43, and this word is 15 << 2 | 1 = 61.
  return place(outputSizeXMinusOne(layer), 6, 2) | place(inputFeaturesMinusOne(layer) >> 8, 2, 0);
}

std::uint16_t generateLCRegisterKernel4(const CnnLayerConfig& layer) {
  // The output count is split after its low two bits, not after eight like the input count. For
  // 300 features this word takes 299 & 3 = 3, and Kernel5 takes 299 >> 2 = 74; 74 * 4 + 3 gives
  // 299 again.
  return place(outputFeaturesMinusOne(layer), 2, 6) | place(outputSizeYMinusOne(layer), 6, 0);
}

std::uint16_t generateLCRegisterKernel5(const CnnLayerConfig& layer) {
  return place(outputFeaturesMinusOne(layer) >> 2, 8, 0);
}

std::uint16_t generateLCRegisterKernel6(const CnnLayerFactoryConfig& factory) {
  return place(factory.kernel.clockPulse, 6, 1) | flag(factory.enableKernelSkipMemoryCell, 0);
}

std::uint16_t generateLCRegisterKernel7(const CnnLayerFactoryConfig& factory) {
  return place(factory.kernel.macroRead, 2, 6) | place(factory.kernel.clockSetup, 6, 0);
}

std::uint16_t generateLCRegisterKernel8(const CnnLayerDebugConfig& debug) {
  // Bits 2 to 5 have no source and stay 0.
  return place(debug.kernelBistReadTiming, 2, 6) | flag(debug.decoderScanEn, 1) | flag(debug.kernelScanEn, 0);
}

// Bias block.

std::uint16_t generateLCRegisterBias0(const CnnLayerConfig& layer) {
  return flag(layer.leakEnable, 6) | place(outputSizeXMinusOne(layer), 6, 0);
}

std::uint16_t generateLCRegisterBias1(const CnnLayerConfig& layer, const CnnLayerFactoryConfig& factory) {
  return flag(factory.enableLeakSkipMemoryCell, 6) | place(outputSizeYMinusOne(layer), 6, 0);
}

std::uint16_t generateLCRegisterBias2(const CnnLayerConfig& layer) {
  // Here the output count is split 8 + 2, with its top two bits in Bias3, unlike the 2 + 8 split
  // of the kernel and neuron blocks.
  return place(outputFeaturesMinusOne(layer), 8, 0);
}

std::uint16_t generateLCRegisterBias3(const CnnLayerConfig& layer, const CnnLayerFactoryConfig& factory) {
  return place(factory.leak.clockSetup, 6, 2) | place(outputFeaturesMinusOne(layer) >> 8, 2, 0);
}

std::uint16_t generateLCRegisterBias4(const CnnLayerFactoryConfig& factory) {
  return place(factory.leak.clockPulse, 6, 2) | place(factory.leak.macroRead, 2, 0);
}

std::uint16_t generateLCRegisterBias5(const CnnLayerDebugConfig& debug) {
  return place(debug.leakBistReadTiming, 2, 2) | flag(debug.leakScanEn, 0);
}

// Neuron block.

std::uint16_t generateLCRegisterNeuron0(const CnnLayerConfig& layer) {
  // The binding needs exactly two destinations, and their order decides the fields. The first
  // one's layer is sent here, the second one's in Neuron4.
  const auto& [first, second] = layer.destinations;
  return place(first.layer, 4, 4) | place(translateCNNPooling(second.pooling), 2, 2) |
         place(translateCNNPooling(first.pooling), 2, 0);
}

std::uint16_t generateLCRegisterNeuron1(const CnnLayerConfig& layer) {
  return place(layer.destinations[0].featureShift, 8, 0);
}

std::uint16_t generateLCRegisterNeuron2(const CnnLayerConfig& layer) {
  const auto& [first, second] = layer.destinations;
  // The two 10-bit feature shifts meet in this word. With 300 for the first and 100 for the
  // second, Neuron1 holds 300 & 255 = 44, this word is 36 << 2 | 1 = 145, and Neuron3 gets the
  // remaining 100 >> 6 = 1.
  return place(second.featureShift, 6, 2) | place(first.featureShift >> 8, 2, 0);
}

std::uint16_t generateLCRegisterNeuron3(const CnnLayerConfig& layer) {
  const auto& [first, second] = layer.destinations;
  return flag(layer.monitorEnable, 6) | flag(second.enable, 5) | flag(first.enable, 4) |
         place(second.featureShift >> 6, 4, 0);
}

std::uint16_t generateLCRegisterNeuron4(const CnnLayerConfig& layer, std::uint64_t layerIndex) {
  // The index is masked before it is narrowed from 64 bits, and the same four bits identify the
  // layer inside the register.
  return place(static_cast<unsigned>(layerIndex & 0xF), 4, 4) | place(layer.destinations[1].layer, 4, 0);
}

std::uint16_t generateLCRegisterNeuron5(const CnnLayerConfig& layer) {
  // Uses the split of Kernel4: the low two bits of the output count here, the other eight in
  // Neuron6.
  return place(outputFeaturesMinusOne(layer), 2, 6) | place(outputSizeXMinusOne(layer), 6, 0);
}

std::uint16_t generateLCRegisterNeuron6(const CnnLayerConfig& layer) {
  return place(outputFeaturesMinusOne(layer) >> 2, 8, 0);
}

// The thresholds are signed: their two's complement goes out byte by byte.
std::uint16_t generateLCRegisterNeuron7(const CnnLayerConfig& layer) {
  // A threshold of -2 has the bit pattern 0xFFFE, so this word is 0xFE and Neuron8 is 0xFF.
  return place(static_cast<std::uint16_t>(layer.thresholdHigh), 8, 0);
}

std::uint16_t generateLCRegisterNeuron8(const CnnLayerConfig& layer) {
  // The cast comes before the shift, so the upper byte is taken from an unsigned 16-bit pattern
  // and not from a sign-extended value.
  return place(static_cast<std::uint16_t>(layer.thresholdHigh) >> 8, 8, 0);
}

std::uint16_t generateLCRegisterNeuron9(const CnnLayerConfig& layer) {
  return place(static_cast<std::uint16_t>(layer.thresholdLow), 8, 0);
}

std::uint16_t generateLCRegisterNeuron10(const CnnLayerConfig& layer) {
  return place(static_cast<std::uint16_t>(layer.thresholdLow) >> 8, 8, 0);
}

std::uint16_t generateLCRegisterNeuron11(const CnnLayerConfig& layer, const CnnLayerFactoryConfig& factory) {
  return place(factory.neuron.clockSetup, 6, 2) | flag(factory.enableNeuronSkipMemoryDefect, 1) |
         flag(layer.returnToZero, 0);
}

std::uint16_t generateLCRegisterNeuron12(const CnnLayerFactoryConfig& factory) {
  return place(factory.neuron.clockPulse, 6, 2) | place(factory.neuron.macroRead, 2, 0);
}

std::uint16_t generateLCRegisterNeuron13(const CnnLayerDebugConfig& debug) {
  return place(debug.neuronBistReadTiming, 2, 6) | flag(debug.neuronScanEn, 0);
}

// Readout block.

std::uint16_t generateRORegisterReadout0(const FactoryConfig& factory) {
  // Holds all six bits of neuron 0 and the low two clockDelay bits of neuron 1, whose remaining
  // bits are in the next register.
  return readoutTimingByte(factory, 0);
}
std::uint16_t generateRORegisterReadout1(const FactoryConfig& factory) {
  return readoutTimingByte(factory, 1);
}
std::uint16_t generateRORegisterReadout2(const FactoryConfig& factory) {
  return readoutTimingByte(factory, 2);
}
std::uint16_t generateRORegisterReadout3(const FactoryConfig& factory) {
  // Three registers hold 24 bits, exactly four neurons, so this one starts afresh with neuron 4
  // and the layout repeats.
  return readoutTimingByte(factory, 3);
}
std::uint16_t generateRORegisterReadout4(const FactoryConfig& factory) {
  return readoutTimingByte(factory, 4);
}
std::uint16_t generateRORegisterReadout5(const FactoryConfig& factory) {
  return readoutTimingByte(factory, 5);
}
std::uint16_t generateRORegisterReadout6(const FactoryConfig& factory) {
  return readoutTimingByte(factory, 6);
}
std::uint16_t generateRORegisterReadout7(const FactoryConfig& factory) {
  return readoutTimingByte(factory, 7);
}
std::uint16_t generateRORegisterReadout8(const FactoryConfig& factory) {
  return readoutTimingByte(factory, 8);
}
std::uint16_t generateRORegisterReadout9(const FactoryConfig& factory) {
  return readoutTimingByte(factory, 9);
}
std::uint16_t generateRORegisterReadout10(const FactoryConfig& factory) {
  return readoutTimingByte(factory, 10);
}
std::uint16_t generateRORegisterReadout11(const FactoryConfig& factory) {
  // Covers stream bits 88 to 95, ending with neuron 15, so the factory settings must hold at least
  // 16 neurons.
  return readoutTimingByte(factory, 11);
}

std::uint16_t generateRORegisterThreshold0(const ReadoutConfig& readout) {
  // The threshold goes out as two plain bytes: 1000 becomes 232 here and 3 in Threshold1.
  return place(readout.threshold, 8, 0);
}

std::uint16_t generateRORegisterThreshold1(const ReadoutConfig& readout) {
  return place(readout.threshold >> 8, 8, 0);
}

std::uint16_t generateRORegisterRoConf(const ReadoutConfig& readout, const ReadoutDebugConfig& debug) {
  // Configuration and debug fields share this word; the debug scan flag in bit 5 sits between the
  // selection and the bypass flag.
  return place(readout.p2sInputSelection, 2, 6) | flag(debug.readoutScanEn, 5) |
         flag(readout.bypassEnable, 4) | place(readout.inputAddressInterpretation, 2, 2) |
         flag(readout.lowPassFilter32Not16, 1) | flag(readout.lowPassFilterDisable, 0);
}

std::uint16_t generateRORegisterReqDelay(const FactoryConfig& factory) {
  return place(factory.outDataRequestDelay, 8, 0);
}

// Pixel-filter block.

std::uint16_t generateDvsRegisterFilter0(const DvsFilterFactoryConfig& factory) {
  return place(factory.readDataReadyTiming, 2, 6) | place(factory.clkPulseTiming, 6, 0);
}

std::uint16_t generateDvsRegisterFilter1(DvsFilterConfig filter, const DvsFilterFactoryConfig& factory) {
  return flag(factory.filterClkEnable, 7) | flag(filter.filterBypass, 6) |
         place(factory.clkSetupTiming, 6, 0);
}

std::uint16_t generateDvsRegisterFilter2(DvsFilterConfig filter) { return place(filter.threashold, 8, 0); }

std::uint16_t generateDvsRegisterFilter3(DvsFilterConfig filter) {
  // Upper half of the 16-bit value whose low byte is in Filter2; both must be written for the full
  // threshold to arrive.
  return place(filter.threashold >> 8, 8, 0);
}

std::uint16_t generateDvsRegisterFilter4(DvsFilterConfig filter, DvsFilterDebugConfig debug) {
  // The filter sizes are sent as they are, not minus one, so each axis can express 0 to 7.
  return flag(debug.monitorEnable, 7) | place(filter.filterSize.y, 3, 4) | place(filter.filterSize.x, 3, 0);
}

std::uint16_t generateDvsRegisterFilter5(DvsFilterDebugConfig debug) { return place(debug.monitorTag, 4, 0); }

}  // namespace tarsk2b::event
