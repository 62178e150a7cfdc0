/*
 * Checks one convolutional layer: field ranges, tensor shapes, agreement of input and output
 * sizes, and the memory the layer would take. The layer-level validate drives the others and
 * passes one stream through them, so a single run can report several faults. Sizes, thresholds and
 * memory are looked at only after the dimensions pass, because the size arithmetic expects strides
 * and kernel sizes in range. Results are held in named values before being combined, since &&
 * applied to the calls directly would stop at the first failure.
 */
#include "tarsk2b/configuration/CnnLayerConfig.h"

#include <bit>
#include <cmath>
#include <string>

#include "tarsk2b/configuration/Constants.h"
#include "util/Validators.h"

namespace tarsk2b::configuration {

namespace {

// Words of kernel memory and of neuron memory per CNN layer.
constexpr std::array<std::uint64_t, 9> weightsMemorySize{16384, 16384, 16384, 32768, 32768,
                                                         65536, 65536, 16384, 16384};
// Indexed by layer number; validateMemory reads both tables with at(), so a layer above 8 throws
// std::out_of_range.
constexpr std::array<std::uint64_t, 9> neuronsMemorySize{65536, 65536, 65536, 32768, 32768,
                                                         16384, 16384, 16384, 16384};

// The smallest e with 2^e at least value; 0 for values below 2.
unsigned ceilLog2(std::int64_t value) {
  // For 0, value - 1 would turn into a 64-bit number with all bits set and give 64. From 2
  // upwards, 8 gives bit_width(7) = 3 and 9 gives bit_width(8) = 4.
  if (value < 2) return 0;
  return static_cast<unsigned>(std::bit_width(static_cast<std::uint64_t>(value - 1)));
}

// The output size that a convolution gives along one axis.
std::int64_t convolvedSize(std::int64_t input, std::int64_t kernel, std::int64_t padding,
                           std::int64_t stride) {
  // validateInOutDim can be called with an unchecked stride, so zero is caught before the
  // division.
  if (stride == 0) return 0;
  // floor rounds towards minus infinity where integer division would truncate towards zero: input
  // 2, kernel 5, padding 0, stride 2 gives floor(-1.5) + 1 = -1, not 0. An ordinary case is input
  // 28, kernel 3, padding 1, stride 2: floor(13.5) + 1 = 14.
  return static_cast<std::int64_t>(
             std::floor(static_cast<double>(input - kernel + 2 * padding) / static_cast<double>(stride))) +
         1;
}

bool validateTensorShapes(const CnnLayerConfig& config, std::ostream& out) {
  const bool weights = validateWeightsSizeMatchConfig(config, out);
  const bool biases = validateBiasesSizeMatchConfig(config, out);
  const bool neurons = validateNeuronStatesSizeMatchConfig(config, out);
  return weights && biases && neurons;
}

bool validateThresholds(const CnnLayerConfig& config, std::ostream& out) {
  const bool high = util::reportIfNotInRange(config.thresholdHigh, CNN_MIN_HIGH_THRESHOLD,
                                             CNN_MAX_HIGH_THRESHOLD, "Threshold high", out);
  const bool low = util::reportIfNotInRange(config.thresholdLow, CNN_MIN_LOW_THRESHOLD, CNN_MAX_LOW_THRESHOLD,
                                            "Threshold low", out);
  return high && low;
}

bool validateMemory(const CnnLayerConfig& config, std::uint64_t layer, std::ostream& out) {
  const auto& d = config.dimensions;
  bool valid = true;
  const std::int64_t weightWords = computeWeightMemory(config);
  const std::uint64_t weightSize = weightsMemorySize.at(layer);
  if (weightWords > static_cast<std::int64_t>(weightSize)) {
    out << "Weight memory requirements " << weightWords << " exceeds " << weightSize << "\n";
    valid = false;
  }
  // A kernel larger than the padded input leaves no output on that axis. The operands are promoted
  // to int, so the difference can go below zero. The case is kept apart because
  // computeNeuronMemory would still count one position on such an axis, as ceilLog2 gives 0 for
  // sizes below 2.
  const bool emptyX = 2 * d.padding.x + d.inputShape.size.x - d.kernelSize < 0;
  const bool emptyY = 2 * d.padding.y + d.inputShape.size.y - d.kernelSize < 0;
  const std::int64_t neuronWords = emptyX || emptyY ? 0 : computeNeuronMemory(config);
  const std::uint64_t neuronSize = neuronsMemorySize.at(layer);
  if (neuronWords > static_cast<std::int64_t>(neuronSize)) {
    out << "Neuron memory requirements " << neuronWords << " exceeds " << neuronSize << "\n";
    valid = false;
  }
  return valid;
}

}  // namespace

std::array<std::uint64_t, 4> CnnLayerDimensions::getWeightsArrayDimensions() const {
  return {outputShape.featureCount, inputShape.featureCount, kernelSize, kernelSize};
}

std::array<std::uint64_t, 1> CnnLayerDimensions::getBiasesArrayDimensions() const {
  return {outputShape.featureCount};
}

std::array<std::uint64_t, 3> CnnLayerDimensions::getNeuronStatesArrayDimensions() const {
  return {outputShape.featureCount, outputShape.size.x, outputShape.size.y};
}

// Written out by hand, so a new field takes part only once it is added here.
bool operator==(const CnnLayerConfig& a, const CnnLayerConfig& b) {
  return a.destinations == b.destinations && a.returnToZero == b.returnToZero &&
         a.leakEnable == b.leakEnable && a.thresholdHigh == b.thresholdHigh &&
         a.thresholdLow == b.thresholdLow && a.dimensions == b.dimensions && a.weights == b.weights &&
         a.biases == b.biases && a.neuronsInitialValue == b.neuronsInitialValue;
}

bool validate(const CnnLayerDimensions& d, std::ostream& out) {
  // The initializer runs all the checks in order before the loop looks at a result, so later
  // fields are still checked after one fails.
  const bool checks[] = {
      util::reportIfNotInArray(d.stride.x, CNN_STRIDE_VALUES, "Stride x", out),
      util::reportIfNotInArray(d.stride.y, CNN_STRIDE_VALUES, "Stride y", out),
      util::reportIfNotInRange(d.padding.x, CNN_MIN_PADDING, CNN_MAX_PADDING, "Padding x", out),
      util::reportIfNotInRange(d.padding.y, CNN_MIN_PADDING, CNN_MAX_PADDING, "Padding y", out),
      util::reportIfNotInRange(d.kernelSize, CNN_MIN_KERNEL_SIZE, CNN_MAX_KERNEL_SIZE, "Kernel size", out),
      util::reportIfNotInRange(d.inputShape.featureCount, CNN_MIN_FEATURE_NUMBER, CNN_MAX_FEATURE_NUMBER,
                               "Input feature number", out),
      util::reportIfNotInRange(d.inputShape.size.x, CNN_MIN_INPUT_FEATURE_SIZE, CNN_MAX_INPUT_FEATURE_SIZE,
                               "Input feature size x", out),
      util::reportIfNotInRange(d.inputShape.size.y, CNN_MIN_INPUT_FEATURE_SIZE, CNN_MAX_INPUT_FEATURE_SIZE,
                               "Input feature size y", out),
      util::reportIfNotInRange(d.outputShape.featureCount, CNN_MIN_FEATURE_NUMBER, CNN_MAX_FEATURE_NUMBER,
                               "Output feature number", out),
      util::reportIfNotInRange(d.outputShape.size.x, CNN_MIN_OUTPUT_FEATURE_SIZE, CNN_MAX_OUTPUT_FEATURE_SIZE,
                               "Output feature size x", out),
      util::reportIfNotInRange(d.outputShape.size.y, CNN_MIN_OUTPUT_FEATURE_SIZE, CNN_MAX_OUTPUT_FEATURE_SIZE,
                               "Output feature size y", out),
  };
  for (const bool check : checks) {
    if (!check) return false;
  }
  return true;
}

// The enable flag is not consulted: a disabled route must still hold values in range.
bool validate(const CnnLayerDestination& destination, std::ostream& out) {
  const bool layer =
      util::reportIfNotInRange(static_cast<int>(destination.layer), 0, 8, "Destination Layer", out);
  const bool shift = util::reportIfNotInRange(destination.featureShift, CNN_DESTINATION_MIN_FEATURE_SHIFT,
                                              CNN_DESTINATION_MAX_FEATURE_SHIFT, "Feature shift", out);
  const bool pooling = util::reportIfNotInArray(destination.pooling, CNN_POOLING_VALUES, "Pooling", out);
  return layer && shift && pooling;
}

bool validate(const CnnLayerConfig& config, std::uint64_t layer, std::ostream& out) {
  bool valid = validateTensorShapes(config, out);
  if (validate(config.dimensions, out)) {
    const bool x = validateInOutDimX(config, out);
    const bool y = validateInOutDimY(config, out);
    const bool thresholds = validateThresholds(config, out);
    const bool memory = validateMemory(config, layer, out);
    // Carries the shape result along, so a layer with good geometry but a wrongly shaped tensor
    // still fails.
    valid = valid && x && y && thresholds && memory;
  } else {
    valid = false;
  }
  // Runs even when the dimensions failed, since the routes do not depend on them.
  for (std::size_t j = 0; j < config.destinations.size(); ++j) {
    if (!validate(config.destinations[j], out)) {
      out << "Layer[" << layer << "] Destination[" << j << "] is configured incorrectly.\n";
      valid = false;
    }
  }
  return valid;
}

// The kill mask has one flag per weight, so both arrays are held to the same shape.
bool validateWeightsSizeMatchConfig(const CnnLayerConfig& config, std::ostream& out) {
  const auto expected = config.dimensions.getWeightsArrayDimensions();
  const bool values = util::reportIfDimensionNotMatch(config.weights, expected, "Weights array", out);
  const bool kills =
      util::reportIfDimensionNotMatch(config.weightsKillBit, expected, "Weights kill bit array", out);
  return values && kills;
}

bool validateBiasesSizeMatchConfig(const CnnLayerConfig& config, std::ostream& out) {
  const auto expected = config.dimensions.getBiasesArrayDimensions();
  const bool values = util::reportIfDimensionNotMatch(config.biases, expected, "Biases array", out);
  const bool kills =
      util::reportIfDimensionNotMatch(config.biasesKillBit, expected, "Biases kill bit array", out);
  return values && kills;
}

bool validateNeuronStatesSizeMatchConfig(const CnnLayerConfig& config, std::ostream& out) {
  const auto expected = config.dimensions.getNeuronStatesArrayDimensions();
  const bool values =
      util::reportIfDimensionNotMatch(config.neuronsInitialValue, expected, "Neuron values", out);
  const bool kills =
      util::reportIfDimensionNotMatch(config.neuronsValueKillBit, expected, "Neuron values kill bit", out);
  return values && kills;
}

// The comparison is made in signed 64-bit integers, so a negative expected size cannot wrap round
// to match an unsigned output size.
bool validateInOutDim(std::uint16_t inputSize, std::uint16_t outputSize, std::uint8_t kernelSize,
                      std::uint8_t padding, std::uint8_t stride, const std::string& axis, std::ostream& out) {
  const std::int64_t expected = convolvedSize(inputSize, kernelSize, padding, stride);
  return util::reportIfNotEqual<std::int64_t>(
      outputSize, expected,
      [&axis] { return "On " + axis + " floor((feature_size-filter_size+2*zero_padding)/stride+1)"; }, out);
}

bool validateInOutDimX(const CnnLayerConfig& config, std::ostream& out) {
  const auto& d = config.dimensions;
  return validateInOutDim(d.inputShape.size.x, d.outputShape.size.x, d.kernelSize, d.padding.x, d.stride.x,
                          "x", out);
}

bool validateInOutDimY(const CnnLayerConfig& config, std::ostream& out) {
  const auto& d = config.dimensions;
  return validateInOutDim(d.inputShape.size.y, d.outputShape.size.y, d.kernelSize, d.padding.y, d.stride.y,
                          "y", out);
}

// The output feature count and the kernel area are each rounded up to a power of two, while the
// input feature count is taken as it is. With 2 input features, 10 output features and kernel size
// 3 the exponent is 4 + 4, giving 2 << 8 = 512 words for 180 weights.
std::int64_t computeWeightMemory(const CnnLayerConfig& config) {
  const auto& d = config.dimensions;
  const unsigned exponent =
      ceilLog2(d.outputShape.featureCount) + ceilLog2(std::int64_t{d.kernelSize} * d.kernelSize);
  // Widened before the shift: at the largest values of the field types the exponent reaches 32,
  // too far for a 32-bit int but well within 64 bits.
  return std::int64_t{d.inputShape.featureCount} << exponent;
}

// Uses the output size that the convolution yields, not the configured outputShape.size;
// validateInOutDim compares the two. Both axes are rounded up to powers of two: 16 output features
// of 14 by 14 take 16 << (4 + 4) = 4096 words for 3136 neurons.
std::int64_t computeNeuronMemory(const CnnLayerConfig& config) {
  const auto& d = config.dimensions;
  const std::int64_t x = convolvedSize(d.inputShape.size.x, d.kernelSize, d.padding.x, d.stride.x);
  const std::int64_t y = convolvedSize(d.inputShape.size.y, d.kernelSize, d.padding.y, d.stride.y);
  return std::int64_t{d.outputShape.featureCount} << (ceilLog2(x) + ceilLog2(y));
}

}  // namespace tarsk2b::configuration
