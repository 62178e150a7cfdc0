/*
 * Computes the byte to write into each chip register from the configuration, one function per
 * register and with no state kept between calls. The parameters show which settings a register
 * depends on: layer or filter settings, factory settings, debug settings, or a mix of them. A
 * change to one settings object therefore concerns just the registers whose functions take it. The
 * translate functions and interpretImageMode turn plain values into small codes. Their documented
 * fallback is 0 and not an error, so a stride of 3 gives the same code as a stride of 1. Results
 * are 16 bits wide, but the high byte stays zero.
 */
#pragma once

// The content of every configuration register of a tarsk2b chip, one pure
// function per register. Registers are byte-wide: every word is below 256.
// Fields are cut to their place in the register; a configuration that passed
// validation has no field wider than its place.

#include <cstdint>

#include "tarsk2b/configuration/TarskConfiguration.h"

namespace tarsk2b::event {

using configuration::CnnLayerConfig;
using configuration::CnnLayerDebugConfig;
using configuration::CnnLayerFactoryConfig;
using configuration::DvsCoreFactoryConfig;
using configuration::DvsDebugConfig;
using configuration::DvsFilterConfig;
using configuration::DvsFilterDebugConfig;
using configuration::DvsFilterFactoryConfig;
using configuration::DvsLayerConfig;
using configuration::FactoryConfig;
using configuration::IIDebugConfig;
using configuration::ReadoutConfig;
using configuration::ReadoutDebugConfig;

// 1 -> 0, 2 -> 1, 4 -> 2, 8 -> 3, anything else -> 0.
std::uint8_t translateCNNStride(std::uint8_t stride);
std::uint8_t translateCNNPooling(std::uint8_t pooling);
// 2 -> 1, 4 -> 2, anything else -> 0.
std::uint8_t translateDvsPooling(std::uint8_t pooling);
// Bit 2: not first, bit 1: not third, bit 0: not second.
std::uint8_t interpretImageMode(bool first, bool second, bool third);
std::uint8_t translateOutNumChannels(std::uint8_t count);

// DVS block (layer 15), registers 0 to 15.
std::uint16_t generateDvsRegisterDvsConf0(const DvsLayerConfig& dvs);
// The four SampConf registers, like DvsConf0 to DvsConf2, follow from the DVS layer settings
// alone, so changing factory or debug values leaves them as they are.
std::uint16_t generateDvsRegisterSampConf0(const DvsLayerConfig& dvs);
std::uint16_t generateDvsRegisterSampConf1(const DvsLayerConfig& dvs);
std::uint16_t generateDvsRegisterSampConf2(const DvsLayerConfig& dvs);
std::uint16_t generateDvsRegisterSampConf3(const DvsLayerConfig& dvs);
std::uint16_t generateDvsRegisterDvsConf1(const DvsLayerConfig& dvs);
std::uint16_t generateDvsRegisterDvsConf2(const DvsLayerConfig& dvs);
// Depends on factory values alone, so a new DVS layer configuration does not alter it.
std::uint16_t generateDvsRegisterDvsDelay(const DvsCoreFactoryConfig& factory);
std::uint16_t generateDvsRegisterSnsConf0(const DvsCoreFactoryConfig& factory);
// Fed by two sources: the byte must be generated again when either the layer settings or the
// factory settings change.
std::uint16_t generateDvsRegisterSnsConf1(const DvsLayerConfig& dvs, const DvsCoreFactoryConfig& factory);
// Debug settings alone decide this byte, unlike the other registers of the block.
std::uint16_t generateDvsRegisterSnsConf2(const DvsDebugConfig& debug);
std::uint16_t generateDvsRegisterSnsConf3(const DvsCoreFactoryConfig& factory);
// SnsConf4 to SnsConf7 each merge factory and debug settings into one byte. Pass the current
// values of both, because a default object for one of them would also replace its part of the
// register.
std::uint16_t generateDvsRegisterSnsConf4(const DvsCoreFactoryConfig& factory, const DvsDebugConfig& debug);
std::uint16_t generateDvsRegisterSnsConf5(const DvsCoreFactoryConfig& factory, const DvsDebugConfig& debug);
std::uint16_t generateDvsRegisterSnsConf6(const DvsCoreFactoryConfig& factory, const DvsDebugConfig& debug);
std::uint16_t generateDvsRegisterSnsConf7(const DvsCoreFactoryConfig& factory, const DvsDebugConfig& debug);

// Input-interface block (layer 13), registers 0 and 1.
std::uint16_t generateIIRegisterIiConf0(const FactoryConfig& factory);
// Needs the debug and the factory settings together, while IiConf0 needs the factory settings
// alone.
std::uint16_t generateIIRegisterIiConf1(const IIDebugConfig& debug, const FactoryConfig& factory);

// Kernel block of a CNN layer (type 2), registers 0 to 8.
std::uint16_t generateLCRegisterKernel0(const CnnLayerConfig& layer);
// Kernel0 to Kernel5 take the layer settings only; the factory and debug parts of this block have
// registers of their own, Kernel6 to Kernel8.
std::uint16_t generateLCRegisterKernel1(const CnnLayerConfig& layer);
std::uint16_t generateLCRegisterKernel2(const CnnLayerConfig& layer);
std::uint16_t generateLCRegisterKernel3(const CnnLayerConfig& layer);
std::uint16_t generateLCRegisterKernel4(const CnnLayerConfig& layer);
std::uint16_t generateLCRegisterKernel5(const CnnLayerConfig& layer);
std::uint16_t generateLCRegisterKernel6(const CnnLayerFactoryConfig& factory);
std::uint16_t generateLCRegisterKernel7(const CnnLayerFactoryConfig& factory);
// The debug settings have this register to themselves, so switching them does not disturb Kernel0
// to Kernel7.
std::uint16_t generateLCRegisterKernel8(const CnnLayerDebugConfig& debug);

// Bias block of a CNN layer (type 3), registers 0 to 5.
std::uint16_t generateLCRegisterBias0(const CnnLayerConfig& layer);
// Bias1 and Bias3 combine layer and factory settings, whereas Bias0 and Bias2 come from the layer
// settings alone.
std::uint16_t generateLCRegisterBias1(const CnnLayerConfig& layer, const CnnLayerFactoryConfig& factory);
std::uint16_t generateLCRegisterBias2(const CnnLayerConfig& layer);
std::uint16_t generateLCRegisterBias3(const CnnLayerConfig& layer, const CnnLayerFactoryConfig& factory);
std::uint16_t generateLCRegisterBias4(const CnnLayerFactoryConfig& factory);
std::uint16_t generateLCRegisterBias5(const CnnLayerDebugConfig& debug);

// Neuron block of a CNN layer (type 0), registers 0 to 13.
std::uint16_t generateLCRegisterNeuron0(const CnnLayerConfig& layer);
std::uint16_t generateLCRegisterNeuron1(const CnnLayerConfig& layer);
std::uint16_t generateLCRegisterNeuron2(const CnnLayerConfig& layer);
std::uint16_t generateLCRegisterNeuron3(const CnnLayerConfig& layer);
// The one layer register whose content may also depend on which layer it is for: two layers with
// equal settings need not get the same byte, so pass the index of the layer being written.
std::uint16_t generateLCRegisterNeuron4(const CnnLayerConfig& layer, std::uint64_t layerIndex);
std::uint16_t generateLCRegisterNeuron5(const CnnLayerConfig& layer);
std::uint16_t generateLCRegisterNeuron6(const CnnLayerConfig& layer);
std::uint16_t generateLCRegisterNeuron7(const CnnLayerConfig& layer);
std::uint16_t generateLCRegisterNeuron8(const CnnLayerConfig& layer);
std::uint16_t generateLCRegisterNeuron9(const CnnLayerConfig& layer);
std::uint16_t generateLCRegisterNeuron10(const CnnLayerConfig& layer);
// The only neuron register that mixes layer and factory settings. Neuron12 takes factory settings
// alone and Neuron13 debug settings alone.
std::uint16_t generateLCRegisterNeuron11(const CnnLayerConfig& layer, const CnnLayerFactoryConfig& factory);
std::uint16_t generateLCRegisterNeuron12(const CnnLayerFactoryConfig& factory);
std::uint16_t generateLCRegisterNeuron13(const CnnLayerDebugConfig& debug);

// Readout block (layer 12), registers 0 to 15. Registers 0 to 11 carry the
// 16 readout neurons' delays as one 96-bit stream, 6 bits per neuron
// (clock delay, then reset delay), least significant bit first.
std::uint16_t generateRORegisterReadout0(const FactoryConfig& factory);
// Register r holds stream bits 8r to 8r+7, and neuron n owns bits 6n to 6n+5, so neurons straddle
// registers. This register holds bits 8 to 15: the upper four bits of neuron 1 in its low half and
// the lower four bits of neuron 2 in its high half.
std::uint16_t generateRORegisterReadout1(const FactoryConfig& factory);
// Bits 16 to 23: the top two bits of neuron 2, then all six of neuron 3. Three registers carry
// four neurons exactly, so the same split repeats from Readout3 on.
std::uint16_t generateRORegisterReadout2(const FactoryConfig& factory);
std::uint16_t generateRORegisterReadout3(const FactoryConfig& factory);
std::uint16_t generateRORegisterReadout4(const FactoryConfig& factory);
std::uint16_t generateRORegisterReadout5(const FactoryConfig& factory);
std::uint16_t generateRORegisterReadout6(const FactoryConfig& factory);
std::uint16_t generateRORegisterReadout7(const FactoryConfig& factory);
std::uint16_t generateRORegisterReadout8(const FactoryConfig& factory);
std::uint16_t generateRORegisterReadout9(const FactoryConfig& factory);
std::uint16_t generateRORegisterReadout10(const FactoryConfig& factory);
// Bits 88 to 95, the end of the stream: the top two bits of neuron 14, then the six bits of neuron
// 15.
std::uint16_t generateRORegisterReadout11(const FactoryConfig& factory);
std::uint16_t generateRORegisterThreshold0(const ReadoutConfig& readout);
std::uint16_t generateRORegisterThreshold1(const ReadoutConfig& readout);
// Unlike the two threshold registers, this byte also depends on the debug settings, so both
// objects must be current.
std::uint16_t generateRORegisterRoConf(const ReadoutConfig& readout, const ReadoutDebugConfig& debug);
std::uint16_t generateRORegisterReqDelay(const FactoryConfig& factory);

// Pixel-filter block (layer 10), registers 0 to 5.
std::uint16_t generateDvsRegisterFilter0(const DvsFilterFactoryConfig& factory);
std::uint16_t generateDvsRegisterFilter1(DvsFilterConfig filter, const DvsFilterFactoryConfig& factory);
std::uint16_t generateDvsRegisterFilter2(DvsFilterConfig filter);
std::uint16_t generateDvsRegisterFilter3(DvsFilterConfig filter);
// Filter4 shares one byte between filter and debug settings; Filter5 depends on the debug settings
// alone.
std::uint16_t generateDvsRegisterFilter4(DvsFilterConfig filter, DvsFilterDebugConfig debug);
std::uint16_t generateDvsRegisterFilter5(DvsFilterDebugConfig debug);

}  // namespace tarsk2b::event
