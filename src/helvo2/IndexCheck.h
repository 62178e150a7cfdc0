#pragma once

// Chip, core and neuron numbers that the stack indexes its chips' words and
// values by are checked against what it has, instead of sending to another
// chip or reading past its arrays. The refusal is std::out_of_range, which a
// remote caller raises as IndexError.

#include <cstdint>

namespace helvo2 {

// std::out_of_range "chip 5 is out of range: use 0 to 0 (the board has 1 chip)"
// unless chip < numberOfChips.
void checkChip(std::uint32_t chip, std::uint32_t numberOfChips);
// The same for a core (4 per chip) and a neuron (256 per core).
void checkCore(std::uint32_t core);
void checkNeuron(std::uint32_t neuron);

}  // namespace helvo2
