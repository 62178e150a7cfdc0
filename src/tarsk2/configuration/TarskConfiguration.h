#pragma once

// Everything that can be set on one tarsk2 chip, its validation, and the
// memory tables of its layers.

#include <array>
#include <cstdint>
#include <ostream>

#include "ruvex/Meta.h"
#include "tarsk2/configuration/CnnLayerConfig.h"
#include "tarsk2/configuration/DebugConfig.h"
#include "tarsk2/configuration/DvsLayerConfig.h"
#include "tarsk2/configuration/FactoryConfig.h"

namespace tarsk2 {

inline constexpr std::array<std::uint64_t, 9> weightsMemorySize{16384, 16384, 16384, 32768, 32768,
                                                                65536, 65536, 16384, 16384};
inline constexpr std::array<std::uint64_t, 9> neuronsMemorySize{65536, 65536, 65536, 32768, 32768,
                                                                16384, 16384, 16384, 16384};

// The table entries of a layer; a layer of 9 or more raises std::out_of_range.
std::uint64_t getMaximumWeightMemory(std::uint8_t layer);
std::uint64_t getMaximumNeuronMemory(std::uint8_t layer);
// The output size of a convolution along one axis; the stride is at least 1.
int getOutputSize(std::uint16_t inputSize, std::uint8_t kernelSize, std::uint8_t padding,
                  std::uint8_t stride);

}  // namespace tarsk2

namespace tarsk2::configuration {

struct TarskConfiguration {
  std::array<CnnLayerConfig, 9> cnn_layers;
  DvsLayerConfig dvs_layer;
  ReadoutConfig readout;
  FactoryConfig factory_config;
  DebugConfig debug_config;
};

// The sensor layer and the CNN layers decide equality; the readout, factory
// and debug settings take no part.
bool operator==(const TarskConfiguration& a, const TarskConfiguration& b);

// The whole configuration, every check run; one line per violation.
bool validate(const TarskConfiguration& config, std::ostream& out);

}  // namespace tarsk2::configuration

template <>
struct ruvex::MetaHolder<tarsk2::configuration::TarskConfiguration> {
  using T = tarsk2::configuration::TarskConfiguration;
  static constexpr auto members =
      std::make_tuple(member("cnn_layers", &T::cnn_layers), member("dvs_layer", &T::dvs_layer),
                      member("readout", &T::readout), member("factory_config", &T::factory_config),
                      member("debug_config", &T::debug_config));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
