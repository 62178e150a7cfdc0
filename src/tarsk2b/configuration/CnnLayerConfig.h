#pragma once

// One convolutional layer of a tarsk2b chip: its geometry, its two output
// routes, its thresholds and the weight, bias and initial neuron-state tensors
// with the kill masks written alongside them.

#include <array>
#include <cstdint>
#include <ostream>
#include <string>

#include "ruvex/Meta.h"
#include "util/Vec2.h"
#include "util/tensor/Array.h"

namespace tarsk2b::configuration {

struct IOShape {
  std::uint16_t featureCount = 1;
  util::Vec2<std::uint8_t> size{1, 1};
  friend bool operator==(const IOShape&, const IOShape&) = default;
};

struct CnnLayerDimensions {
  util::Vec2<std::uint8_t> padding{0, 0};
  util::Vec2<std::uint8_t> stride{1, 1};
  std::uint8_t kernelSize = 1;
  IOShape inputShape;
  IOShape outputShape;

  // The shapes that the layer's tensors must have: [output features, input
  // features, kernel size, kernel size] for weights, [output features] for
  // biases, [output features, output size x, output size y] for neuron states.
  std::array<std::uint64_t, 4> getWeightsArrayDimensions() const;
  std::array<std::uint64_t, 1> getBiasesArrayDimensions() const;
  std::array<std::uint64_t, 3> getNeuronStatesArrayDimensions() const;

  friend bool operator==(const CnnLayerDimensions&, const CnnLayerDimensions&) = default;
};

struct CnnLayerDestination {
  std::uint8_t layer = 0;
  bool enable = false;
  std::uint16_t featureShift = 0;
  std::uint8_t pooling = 1;
  friend bool operator==(const CnnLayerDestination&, const CnnLayerDestination&) = default;
};

// The members are laid out in another order than they are reflected; JSON and
// the binary form follow the reflection.
struct CnnLayerConfig {
  std::array<CnnLayerDestination, 2> destinations;
  CnnLayerDimensions dimensions;
  bool returnToZero = false;
  bool leakEnable = false;
  bool monitorEnable = false;
  std::int16_t thresholdHigh = 0;
  std::int16_t thresholdLow = 0;
  util::tensor::Array<signed char, 4> weights{1, 1, 1, 1};
  util::tensor::Array<bool, 4> weightsKillBit{1, 1, 1, 1};
  util::tensor::Array<short, 1> biases{1};
  util::tensor::Array<bool, 1> biasesKillBit{1};
  util::tensor::Array<short, 3> neuronsInitialValue{1, 1, 1};
  util::tensor::Array<bool, 3> neuronsValueKillBit{1, 1, 1};
};

// The monitor switch and the kill masks take no part: two layers that differ
// only there configure the same computation.
bool operator==(const CnnLayerConfig& a, const CnnLayerConfig& b);

// Checks of one layer; layer is its number (0 to 8), which selects the
// memory sizes and names the layer in the report.
bool validate(const CnnLayerDimensions& dimensions, std::ostream& out);
bool validate(const CnnLayerDestination& destination, std::ostream& out);
bool validate(const CnnLayerConfig& config, std::uint64_t layer, std::ostream& out);
bool validateWeightsSizeMatchConfig(const CnnLayerConfig& config, std::ostream& out);
bool validateBiasesSizeMatchConfig(const CnnLayerConfig& config, std::ostream& out);
bool validateNeuronStatesSizeMatchConfig(const CnnLayerConfig& config, std::ostream& out);
bool validateInOutDim(std::uint16_t inputSize, std::uint16_t outputSize, std::uint8_t kernelSize,
                      std::uint8_t padding, std::uint8_t stride, const std::string& axis, std::ostream& out);
bool validateInOutDimX(const CnnLayerConfig& config, std::ostream& out);
bool validateInOutDimY(const CnnLayerConfig& config, std::ostream& out);
std::int64_t computeWeightMemory(const CnnLayerConfig& config);
std::int64_t computeNeuronMemory(const CnnLayerConfig& config);

}  // namespace tarsk2b::configuration

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::IOShape> {
  using T = tarsk2b::configuration::IOShape;
  static constexpr auto members =
      std::make_tuple(member("featureCount", &T::featureCount), member("size", &T::size));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::CnnLayerDimensions> {
  using T = tarsk2b::configuration::CnnLayerDimensions;
  static constexpr auto members = std::make_tuple(
      member("padding", &T::padding), member("stride", &T::stride), member("kernelSize", &T::kernelSize),
      member("inputShape", &T::inputShape), member("outputShape", &T::outputShape));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaFunctionHolder<tarsk2b::configuration::CnnLayerDimensions> {
  using T = tarsk2b::configuration::CnnLayerDimensions;
  static constexpr auto memberFuncs =
      std::make_tuple(method("getWeightsArrayDimensions", &T::getWeightsArrayDimensions),
                      method("getBiasesArrayDimensions", &T::getBiasesArrayDimensions),
                      method("getNeuronStatesArrayDimensions", &T::getNeuronStatesArrayDimensions));
};

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::CnnLayerDestination> {
  using T = tarsk2b::configuration::CnnLayerDestination;
  static constexpr auto members =
      std::make_tuple(member("layer", &T::layer), member("enable", &T::enable),
                      member("featureShift", &T::featureShift), member("pooling", &T::pooling));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

// The tensors show in Python as nested lists; JSON and the binary form keep
// the tensor form.
template <>
struct ruvex::MetaHolder<tarsk2b::configuration::CnnLayerConfig> {
  using T = tarsk2b::configuration::CnnLayerConfig;
  static constexpr auto members = std::make_tuple(
      member("destinations", &T::destinations), member("returnToZero", &T::returnToZero),
      member("leakEnable", &T::leakEnable), member("thresholdHigh", &T::thresholdHigh),
      member("thresholdLow", &T::thresholdLow), member("monitorEnable", &T::monitorEnable),
      member("dimensions", &T::dimensions), util::tensor::nestedListMember<&T::weights>("weights"),
      util::tensor::nestedListMember<&T::weightsKillBit>("weightsKillBit"),
      util::tensor::nestedListMember<&T::biases>("biases"),
      util::tensor::nestedListMember<&T::biasesKillBit>("biasesKillBit"),
      util::tensor::nestedListMember<&T::neuronsInitialValue>("neuronsInitialValue"),
      util::tensor::nestedListMember<&T::neuronsValueKillBit>("neuronsValueKillBit"));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
