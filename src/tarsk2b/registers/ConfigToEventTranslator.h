#pragma once

// The translation of a tarsk2b configuration into the ordered input events
// that configure the chip: every register block's writes and one memory write
// per weight, bias and neuron state of the nine CNN layers.

#include <array>
#include <cstdint>
#include <vector>

#include "tarsk2b/configuration/TarskConfiguration.h"
#include "tarsk2b/event/InputEvents.h"

namespace tarsk2b::event {

// The events of a whole configuration. Nothing is validated here: the model
// validates once before it translates, and the translation writes whatever
// it is given. A kill mask with fewer elements than its value tensor fails
// with std::out_of_range, and no event is returned then.
std::vector<InputEvent> tarskConfigurationToEvent(const configuration::TarskConfiguration& config);

// The steps of the translation, appending to `out`.
void cnnLayerConfigToEvent(const configuration::CnnLayerConfig& layer,
                           const configuration::CnnLayerFactoryConfig& factory,
                           const configuration::CnnLayerDebugConfig& debug, std::uint64_t layerIndex,
                           std::vector<InputEvent>& out);
void cnnLayerConfigToKernelEvent(const configuration::CnnLayerConfig& layer,
                                 const configuration::CnnLayerFactoryConfig& factory,
                                 const configuration::CnnLayerDebugConfig& debug, std::uint64_t layerIndex,
                                 std::vector<InputEvent>& out);
void cnnLayerConfigToBiasEvent(const configuration::CnnLayerConfig& layer,
                               const configuration::CnnLayerFactoryConfig& factory,
                               const configuration::CnnLayerDebugConfig& debug, std::uint64_t layerIndex,
                               std::vector<InputEvent>& out);
void cnnLayerConfigToNeuronEvent(const configuration::CnnLayerConfig& layer,
                                 const configuration::CnnLayerFactoryConfig& factory,
                                 const configuration::CnnLayerDebugConfig& debug, std::uint64_t layerIndex,
                                 std::vector<InputEvent>& out);
void assembleWriteRegisterValue(const std::array<std::uint16_t, 6>& words, std::uint8_t layer,
                                std::uint8_t type, std::vector<InputEvent>& out);
void weightsArrayToEvents(std::uint64_t layerIndex, const util::tensor::Array<signed char, 4>& weights,
                          const util::tensor::Array<bool, 4>& kill, std::vector<InputEvent>& out);
void biasArrayToEvents(std::uint64_t layerIndex, const util::tensor::Array<short, 1>& biases,
                       const util::tensor::Array<bool, 1>& kill, std::vector<InputEvent>& out);
void neuronStatesArrayToEvents(std::uint64_t layerIndex, const util::tensor::Array<short, 3>& states,
                               const util::tensor::Array<bool, 3>& kill, std::vector<InputEvent>& out);
void readoutConfigToEvent(const configuration::ReadoutConfig& readout,
                          const configuration::FactoryConfig& factory,
                          const configuration::ReadoutDebugConfig& debug, std::vector<InputEvent>& out);
void inputInterfaceConfigToEvent(const configuration::IIDebugConfig& debug,
                                 const configuration::FactoryConfig& factory, std::vector<InputEvent>& out);
void dvsLayerConfigToEvent(const configuration::DvsLayerConfig& dvs,
                           const configuration::DvsCoreFactoryConfig& factory,
                           const configuration::DvsDebugConfig& debug, std::vector<InputEvent>& out);
void dvsFilterConfigToEvent(const configuration::DvsFilterConfig& filter,
                            const configuration::DvsFilterFactoryConfig& factory,
                            const configuration::DvsFilterDebugConfig& debug, std::vector<InputEvent>& out);

}  // namespace tarsk2b::event
