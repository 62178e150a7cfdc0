#pragma once

// Addresses on a helvo1 board of four chips of four cores of 256 neurons.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "helvo1/Helvo1Configuration.h"

namespace helvo1 {

// (coreId << 8) + neuronId.
inline std::uint16_t neuronAddress(std::uint8_t coreId, std::uint16_t neuronId) {
  return static_cast<std::uint16_t>((coreId << 8) + neuronId);
}

// The neuron a CAM entry listens to.
inline std::uint16_t inputNeuronAddress(std::uint8_t listenCoreId, std::uint16_t listenNeuronId) {
  return static_cast<std::uint16_t>((listenCoreId << 8) | listenNeuronId);
}

// The configurations a board compares hold its four chips.
inline void checkBoardShape(const Helvo1Configuration& stored, const Helvo1Configuration& next) {
  for (const auto* config : {&stored, &next}) {
    if (config->chips.size() != 4) {
      throw std::invalid_argument("A helvo1 configuration holds 4 chips; this one holds " +
                                  std::to_string(config->chips.size()));
    }
  }
}

inline void checkCoreId(std::uint8_t coreId) {
  if (coreId > 3) throw std::invalid_argument("Bad coreId argument (" + std::to_string(coreId) + ")");
}

}  // namespace helvo1
