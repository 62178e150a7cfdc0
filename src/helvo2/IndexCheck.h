#pragma once

// Chip, core and neuron numbers given to a board or its model are checked
// against what the board has, instead of reading zeros for a chip that is not
// there or sending to another one. The refusal is std::out_of_range, which a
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
