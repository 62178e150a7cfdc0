// The tarsk2 configuration is checked by its twin family's code: its records
// are copied into their tarsk2b twins, whose checks, limits and report texts
// are the same. The members that only tarsk2b has keep their defaults there,
// which pass every check, so they add no line to a report.

#include "tarsk2/configuration/TarskConfiguration.h"

#include "ruvex/TwinRecord.h"
#include "tarsk2b/configuration/TarskConfiguration.h"

namespace tarsk2 {

std::uint64_t getMaximumWeightMemory(std::uint8_t layer) { return weightsMemorySize.at(layer); }

std::uint64_t getMaximumNeuronMemory(std::uint8_t layer) { return neuronsMemorySize.at(layer); }

int getOutputSize(std::uint16_t inputSize, std::uint8_t kernelSize, std::uint8_t padding,
                  std::uint8_t stride) {
  return (inputSize + 2 * padding - kernelSize) / stride + 1;
}

}  // namespace tarsk2

namespace tarsk2::configuration {

namespace twin = tarsk2b::configuration;

std::array<std::uint64_t, 4> CnnLayerDimensions::getWeightsArrayDimensions() const {
  return ruvex::twinCopy<twin::CnnLayerDimensions>(*this).getWeightsArrayDimensions();
}

std::array<std::uint64_t, 1> CnnLayerDimensions::getBiasesArrayDimensions() const {
  return ruvex::twinCopy<twin::CnnLayerDimensions>(*this).getBiasesArrayDimensions();
}

std::array<std::uint64_t, 3> CnnLayerDimensions::getNeuronStatesArrayDimensions() const {
  return ruvex::twinCopy<twin::CnnLayerDimensions>(*this).getNeuronStatesArrayDimensions();
}

bool operator==(const CnnLayerConfig& a, const CnnLayerConfig& b) {
  return ruvex::twinCopy<twin::CnnLayerConfig>(a) == ruvex::twinCopy<twin::CnnLayerConfig>(b);
}

std::int64_t computeWeightMemory(const CnnLayerConfig& config) {
  return twin::computeWeightMemory(ruvex::twinCopy<twin::CnnLayerConfig>(config));
}

std::int64_t computeNeuronMemory(const CnnLayerConfig& config) {
  return twin::computeNeuronMemory(ruvex::twinCopy<twin::CnnLayerConfig>(config));
}

bool validate(const CnnLayerConfig& config, std::uint64_t layer, std::ostream& out) {
  return twin::validate(ruvex::twinCopy<twin::CnnLayerConfig>(config), layer, out);
}

bool operator==(const TarskConfiguration& a, const TarskConfiguration& b) {
  return a.dvs_layer == b.dvs_layer && a.cnn_layers == b.cnn_layers;
}

bool validate(const TarskConfiguration& config, std::ostream& out) {
  return twin::validate(ruvex::twinCopy<twin::TarskConfiguration>(config), out);
}

}  // namespace tarsk2::configuration
