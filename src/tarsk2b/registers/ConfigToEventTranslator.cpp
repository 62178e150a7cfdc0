/*
 * Flattens a configuration into one ordered list of chip write events. Each step appends to the
 * same output vector, so the order of the calls is the order of the events. Register blocks are
 * built as fixed arrays of words, where a word's position in the array becomes its register
 * address. The memory steps instead walk a tensor and pack its indices into one address per
 * element. For a CNN layer the three register blocks go out before its weights, biases and neuron
 * states, and the blocks with their own numbers follow after the last layer.
 */
#include "tarsk2b/registers/ConfigToEventTranslator.h"

#include <bit>
#include <stdexcept>

#include "tarsk2b/registers/RegisterGenerators.h"

namespace tarsk2b::event {

namespace {

// Register block numbers: a CNN layer's blocks are addressed by the layer and
// a type, the fixed blocks by their own layer numbers.
constexpr std::uint8_t neuronBlockType = 0;
constexpr std::uint8_t kernelBlockType = 2;
constexpr std::uint8_t biasBlockType = 3;
// The blocks from here on have no sub-blocks: their number travels in the layer field of the
// event, and the type is 0.
constexpr std::uint8_t filterBlockLayer = 10;
constexpr std::uint8_t readoutBlockLayer = 12;
constexpr std::uint8_t inputInterfaceBlockLayer = 13;
constexpr std::uint8_t dvsBlockLayer = 15;

// The array index is sent as the register address, so reordering a word in a caller's array moves
// it to another register. The blocks here have at most 16 words, well within the 8-bit address.
template <std::size_t N>
void writeRegisters(const std::array<std::uint16_t, N>& words, std::uint8_t layer, std::uint8_t type,
                    std::vector<InputEvent>& out) {
  for (std::size_t index = 0; index < N; ++index) {
    out.push_back(WriteRegisterValue{layer, type, static_cast<std::uint8_t>(index), words[index]});
  }
}

// The number of bits needed to write the largest index of an axis.
unsigned indexBits(std::uint64_t extent) { return static_cast<unsigned>(std::bit_width(extent - 1)); }

// Memory addresses are 32 bits in the records; a layout that needs more can
// only come from tensors far beyond any memory of the chip. `low` is below
// 1 << shift, so the address fits when `high` fits above it.
std::uint32_t memoryAddress(std::uint64_t high, unsigned shift, std::uint64_t low) {
  // `high` needs bit_width(high) bits above the shift. For high = 5 and shift = 10 that is 3 + 10
  // = 13 bits, which fits. The check also keeps the shift below at 32 or less, where a 64-bit
  // shift is well defined.
  if (std::bit_width(high) + shift > 32) {
    throw std::out_of_range("Memory address does not fit in 32 bits");
  }
  // The shift binds tighter than the `|`, so `low` fills the bits that the shift left empty. The
  // sum is formed in 64 bits and narrowed only after the check.
  return static_cast<std::uint32_t>(high << shift | low);
}

}  // namespace

// Builds the list in a local vector, so a step that throws leaves the caller without a partly
// filled result.
std::vector<InputEvent> tarskConfigurationToEvent(const configuration::TarskConfiguration& config) {
  std::vector<InputEvent> out;
  // The layer settings, factory settings and debug settings are parallel arrays: the same n must
  // describe the same layer in all three. It also becomes the layer number in the events.
  for (std::uint64_t n = 0; n < config.cnnLayers.size(); ++n) {
    cnnLayerConfigToEvent(config.cnnLayers[n], config.factoryConfig.cnnLayers[n],
                          config.debugConfig.cnnLayersConfig[n], n, out);
  }
  // The blocks from here on exist once per chip configuration and carry no layer index; their
  // block numbers are fixed inside the steps.
  readoutConfigToEvent(config.readout, config.factoryConfig, config.debugConfig.readout, out);
  inputInterfaceConfigToEvent(config.debugConfig.inputInterface, config.factoryConfig, out);
  dvsLayerConfigToEvent(config.dvsLayer, config.factoryConfig.dvs, config.debugConfig.dvs, out);
  // The filter block comes last although its block number is 10.
  dvsFilterConfigToEvent(config.dvsFilter, config.factoryConfig.filter, config.debugConfig.filter, out);
  return out;
}

void cnnLayerConfigToEvent(const configuration::CnnLayerConfig& layer,
                           const configuration::CnnLayerFactoryConfig& factory,
                           const configuration::CnnLayerDebugConfig& debug, std::uint64_t layerIndex,
                           std::vector<InputEvent>& out) {
  // The three register blocks only describe the layer. The memory contents follow, each value
  // tensor paired with its own kill mask, which is read at the same indices as the values.
  cnnLayerConfigToKernelEvent(layer, factory, debug, layerIndex, out);
  cnnLayerConfigToBiasEvent(layer, factory, debug, layerIndex, out);
  cnnLayerConfigToNeuronEvent(layer, factory, debug, layerIndex, out);
  weightsArrayToEvents(layerIndex, layer.weights, layer.weightsKillBit, out);
  biasArrayToEvents(layerIndex, layer.biases, layer.biasesKillBit, out);
  neuronStatesArrayToEvents(layerIndex, layer.neuronsInitialValue, layer.neuronsValueKillBit, out);
}

void cnnLayerConfigToKernelEvent(const configuration::CnnLayerConfig& layer,
                                 const configuration::CnnLayerFactoryConfig& factory,
                                 const configuration::CnnLayerDebugConfig& debug, std::uint64_t layerIndex,
                                 std::vector<InputEvent>& out) {
  // Words 0 to 5 come from the layer's dimensions, 6 and 7 from factory timing and 8 from debug
  // settings. Feature counts are split over neighbouring words, so the generators must stay in
  // numeric order.
  const std::array<std::uint16_t, 9> words{
      generateLCRegisterKernel0(layer),   generateLCRegisterKernel1(layer),
      generateLCRegisterKernel2(layer),   generateLCRegisterKernel3(layer),
      generateLCRegisterKernel4(layer),   generateLCRegisterKernel5(layer),
      generateLCRegisterKernel6(factory), generateLCRegisterKernel7(factory),
      generateLCRegisterKernel8(debug)};
  writeRegisters(words, static_cast<std::uint8_t>(layerIndex), kernelBlockType, out);
}

void cnnLayerConfigToBiasEvent(const configuration::CnnLayerConfig& layer,
                               const configuration::CnnLayerFactoryConfig& factory,
                               const configuration::CnnLayerDebugConfig& debug, std::uint64_t layerIndex,
                               std::vector<InputEvent>& out) {
  // Several words mix sources: words 1 and 3 combine a factory field with a part of the layer's
  // output shape, so both settings must belong to the same layer.
  const std::array<std::uint16_t, 6> words{
      generateLCRegisterBias0(layer),   generateLCRegisterBias1(layer, factory),
      generateLCRegisterBias2(layer),   generateLCRegisterBias3(layer, factory),
      generateLCRegisterBias4(factory), generateLCRegisterBias5(debug)};
  assembleWriteRegisterValue(words, static_cast<std::uint8_t>(layerIndex), biasBlockType, out);
}

void cnnLayerConfigToNeuronEvent(const configuration::CnnLayerConfig& layer,
                                 const configuration::CnnLayerFactoryConfig& factory,
                                 const configuration::CnnLayerDebugConfig& debug, std::uint64_t layerIndex,
                                 std::vector<InputEvent>& out) {
  // Word 4 also takes the layer index, because the layer's own number is part of the register
  // contents and not only of the event's address.
  const std::array<std::uint16_t, 14> words{generateLCRegisterNeuron0(layer),
                                            generateLCRegisterNeuron1(layer),
                                            generateLCRegisterNeuron2(layer),
                                            generateLCRegisterNeuron3(layer),
                                            generateLCRegisterNeuron4(layer, layerIndex),
                                            generateLCRegisterNeuron5(layer),
                                            generateLCRegisterNeuron6(layer),
                                            generateLCRegisterNeuron7(layer),
                                            generateLCRegisterNeuron8(layer),
                                            generateLCRegisterNeuron9(layer),
                                            generateLCRegisterNeuron10(layer),
                                            generateLCRegisterNeuron11(layer, factory),
                                            generateLCRegisterNeuron12(factory),
                                            generateLCRegisterNeuron13(debug)};
  writeRegisters(words, static_cast<std::uint8_t>(layerIndex), neuronBlockType, out);
}

// Takes exactly six words, which suits the bias block and the filter block. Blocks of another
// length call the template directly.
void assembleWriteRegisterValue(const std::array<std::uint16_t, 6>& words, std::uint8_t layer,
                                std::uint8_t type, std::vector<InputEvent>& out) {
  writeRegisters(words, layer, type, out);
}

// Kernel positions count down the third axis first; the output feature and
// the input feature take the low address bits.
void weightsArrayToEvents(std::uint64_t layerIndex, const util::tensor::Array<signed char, 4>& weights,
                          const util::tensor::Array<bool, 4>& kill, std::vector<InputEvent>& out) {
  // A zero dimension writes nothing: its loop does not run.
  const auto [d0, d1, d2, d3] = weights.dimensions;
  // Features are packed as bit fields and not multiplied out, so a count that is no power of two
  // leaves gaps: three input features take 2 bits, and the fourth code stays unused. A count of 1
  // takes no bits at all.
  const unsigned featureBits = indexBits(d1);
  // With d0 = 16, d1 = 2 and a 3 by 3 kernel, the input feature takes 1 bit and the output feature
  // 4, so the kernel position starts at bit 5.
  const unsigned kernelShift = indexBits(d0) + featureBits;
  const auto layer = static_cast<std::uint8_t>(layerIndex);
  for (std::uint64_t o = 0; o < d0; ++o) {
    for (std::uint64_t i = 0; i < d1; ++i) {
      for (std::uint64_t b = 0; b < d3; ++b) {
        for (std::uint64_t a = 0; a < d2; ++a) {
          // Each index is below its extent, so o and i together stay below 1 << kernelShift, which
          // is what the second packing step relies on.
          const std::uint64_t low = memoryAddress(o, featureBits, i);
          // The kernel position is a dense count, not two bit fields. Continuing the example, o =
          // 3, i = 1, a = 2, b = 1 gives low = 3 << 1 | 1 = 7 and position 1 * 3 + 2 = 5, so the
          // address is 5 << 5 | 7 = 167.
          out.push_back(WriteWeightValue{layer, memoryAddress(b * d2 + a, kernelShift, low),
                                         kill.at({o, i, a, b}), weights.at({o, i, a, b})});
        }
      }
    }
  }
}

void biasArrayToEvents(std::uint64_t layerIndex, const util::tensor::Array<short, 1>& biases,
                       const util::tensor::Array<bool, 1>& kill, std::vector<InputEvent>& out) {
  const auto layer = static_cast<std::uint8_t>(layerIndex);
  // The feature index is the address itself, so nothing has to be packed. An empty tensor writes
  // no events.
  for (std::uint64_t f = 0; f < biases.dimensions[0]; ++f) {
    out.push_back(WriteBiasValue{layer, static_cast<std::uint32_t>(f), kill.at({f}), biases.at({f})});
  }
}

// States are written row by row (y outer, x inner); the feature takes the low
// address bits.
void neuronStatesArrayToEvents(std::uint64_t layerIndex, const util::tensor::Array<short, 3>& states,
                               const util::tensor::Array<bool, 3>& kill, std::vector<InputEvent>& out) {
  // The axes are feature, x and y in that order, so the row count is the last dimension.
  const auto [d0, d1, d2] = states.dimensions;
  const unsigned featureBits = indexBits(d0);
  // Unlike a kernel position, x has a bit field of its own, so a row occupies a power of two of
  // columns. With 32 features and 10 columns the feature takes 5 bits, x takes 4 and y starts at
  // bit 9.
  const unsigned rowShift = featureBits + indexBits(d1);
  const auto layer = static_cast<std::uint8_t>(layerIndex);
  // The feature is the outermost loop although it sits in the lowest bits, so consecutive events
  // step through the addresses by 1 << featureBits rather than by 1.
  for (std::uint64_t f = 0; f < d0; ++f) {
    for (std::uint64_t y = 0; y < d2; ++y) {
      for (std::uint64_t x = 0; x < d1; ++x) {
        // In the same example f = 3, x = 2, y = 1 gives low = 2 << 5 | 3 = 67 and the address 1 <<
        // 9 | 67 = 579.
        const std::uint64_t low = memoryAddress(x, featureBits, f);
        out.push_back(WriteNeuronValue{layer, memoryAddress(y, rowShift, low), kill.at({f, x, y}),
                                       states.at({f, x, y})});
      }
    }
  }
}

void readoutConfigToEvent(const configuration::ReadoutConfig& readout,
                          const configuration::FactoryConfig& factory,
                          const configuration::ReadoutDebugConfig& debug, std::vector<InputEvent>& out) {
  // Registers 0 to 11 hold one continuous stream of neuron delays cut into bytes, so their order
  // matters even though they share a source. The threshold follows in 12 and 13, low byte first.
  const std::array<std::uint16_t, 16> words{
      generateRORegisterReadout0(factory),      generateRORegisterReadout1(factory),
      generateRORegisterReadout2(factory),      generateRORegisterReadout3(factory),
      generateRORegisterReadout4(factory),      generateRORegisterReadout5(factory),
      generateRORegisterReadout6(factory),      generateRORegisterReadout7(factory),
      generateRORegisterReadout8(factory),      generateRORegisterReadout9(factory),
      generateRORegisterReadout10(factory),     generateRORegisterReadout11(factory),
      generateRORegisterThreshold0(readout),    generateRORegisterThreshold1(readout),
      generateRORegisterRoConf(readout, debug), generateRORegisterReqDelay(factory)};
  writeRegisters(words, readoutBlockLayer, 0, out);
}

void inputInterfaceConfigToEvent(const configuration::IIDebugConfig& debug,
                                 const configuration::FactoryConfig& factory, std::vector<InputEvent>& out) {
  // Both words depend on the factory settings; the debug settings add only the two scan chain
  // flags of the second word.
  const std::array<std::uint16_t, 2> words{generateIIRegisterIiConf0(factory),
                                           generateIIRegisterIiConf1(debug, factory)};
  writeRegisters(words, inputInterfaceBlockLayer, 0, out);
}

void dvsLayerConfigToEvent(const configuration::DvsLayerConfig& dvs,
                           const configuration::DvsCoreFactoryConfig& factory,
                           const configuration::DvsDebugConfig& debug, std::vector<InputEvent>& out) {
  // The position decides the address, not the name: SnsConf1 is register 9. It carries the upper
  // bits of the pooling codes whose lower bits are in registers 1 and 2, so these three have to
  // come from the same configuration.
  const std::array<std::uint16_t, 16> words{generateDvsRegisterDvsConf0(dvs),
                                            generateDvsRegisterSampConf0(dvs),
                                            generateDvsRegisterSampConf1(dvs),
                                            generateDvsRegisterSampConf2(dvs),
                                            generateDvsRegisterSampConf3(dvs),
                                            generateDvsRegisterDvsConf1(dvs),
                                            generateDvsRegisterDvsConf2(dvs),
                                            generateDvsRegisterDvsDelay(factory),
                                            generateDvsRegisterSnsConf0(factory),
                                            generateDvsRegisterSnsConf1(dvs, factory),
                                            generateDvsRegisterSnsConf2(debug),
                                            generateDvsRegisterSnsConf3(factory),
                                            generateDvsRegisterSnsConf4(factory, debug),
                                            generateDvsRegisterSnsConf5(factory, debug),
                                            generateDvsRegisterSnsConf6(factory, debug),
                                            generateDvsRegisterSnsConf7(factory, debug)};
  writeRegisters(words, dvsBlockLayer, 0, out);
}

void dvsFilterConfigToEvent(const configuration::DvsFilterConfig& filter,
                            const configuration::DvsFilterFactoryConfig& factory,
                            const configuration::DvsFilterDebugConfig& debug, std::vector<InputEvent>& out) {
  // The threshold is spread over words 2 and 3, low byte first. Words 4 and 5 carry the debug
  // monitor flag and its tag.
  const std::array<std::uint16_t, 6> words{
      generateDvsRegisterFilter0(factory),       generateDvsRegisterFilter1(filter, factory),
      generateDvsRegisterFilter2(filter),        generateDvsRegisterFilter3(filter),
      generateDvsRegisterFilter4(filter, debug), generateDvsRegisterFilter5(debug)};
  assembleWriteRegisterValue(words, filterBlockLayer, 0, out);
}

}  // namespace tarsk2b::event
