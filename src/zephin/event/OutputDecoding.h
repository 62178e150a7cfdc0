#pragma once

// How words read back from the chip's memories become output events: the
// value's width and sign follow the memory region it came from.

#include <cstdint>

#include "zephin/event/OutputEvents.h"

namespace zephin::event {

// The memory word as the region at `address` holds it: signed 8-bit weights,
// signed 16-bit states and thresholds, unsigned 16-bit everything else.
std::int32_t memoryValue(std::uint32_t address, std::uint32_t word);

// A word of a neuron-state memory as the state event of its neuron; any other
// address gives a MemoryValue.
OutputEvent decodeNeuronState(std::uint32_t address, std::uint32_t word);

}  // namespace zephin::event
