/*
 * Turns a bad chip, core or neuron number into an exception whose text gives the value, the
 * allowed range and what sets the limit; a good number passes silently.
 */
#include "helvo2/IndexCheck.h"

#include <stdexcept>
#include <string>

#include "helvo2/Constants.h"

namespace helvo2 {

namespace {

void check(const char* argument, std::uint32_t value, std::uint32_t count, const std::string& holder) {
  // The count must be at least 1, since the message prints count - 1 in unsigned arithmetic.
  if (value < count) return;
  throw std::out_of_range(std::string(argument) + " " + std::to_string(value) +
                          " is out of range: use 0 to " + std::to_string(count - 1) + " (" + holder + ")");
}

}  // namespace

void checkChip(std::uint32_t chip, std::uint32_t numberOfChips) {
  check("chip", chip, numberOfChips,
        "the board has " + std::to_string(numberOfChips) + (numberOfChips == 1 ? " chip" : " chips"));
}

void checkCore(std::uint32_t core) {
  check("core", core, NumCores, "a chip has " + std::to_string(NumCores) + " cores");
}

void checkNeuron(std::uint32_t neuron) {
  check("neuron", neuron, NeuronsPerCore, "a core has " + std::to_string(NeuronsPerCore) + " neurons");
}

}  // namespace helvo2
