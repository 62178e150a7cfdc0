/*
 * Picks the width and sign of a returned word by comparing its address with the region bounds of
 * MemoryMap.h. decodeNeuronState tries the four state regions first and leaves other addresses to
 * memoryValue, so an unknown address still yields a value. Neither function keeps state.
 */
#include "zephin/event/OutputDecoding.h"

#include "zephin/registers/MemoryMap.h"

namespace zephin::event {

namespace {

using namespace zephin::registers;

bool within(std::uint32_t address, std::uint32_t first, std::uint32_t end) {
  return address >= first && address < end;
}

std::int16_t signed16(std::uint32_t word) { return static_cast<std::int16_t>(word & 0xFFFF); }

std::uint16_t neuronOf(std::uint32_t address, std::uint32_t base) {
  return static_cast<std::uint16_t>(address - base);
}

}  // namespace

std::int32_t memoryValue(std::uint32_t address, std::uint32_t word) {
  // Each range spans several adjacent memories: both input weight memories here, then both
  // connection weight memories and the readout weights. A word of 0xFF there reads as -1.
  const bool signedByte =
      within(address, INPUT_WEIGHT, INPUT_WEIGHTS_END) || within(address, CONNECTION_WEIGHT, MEMORY_END);
  const bool signedHalf = within(address, ISYN, VMEM_END) || within(address, THRESHOLD, THRESHOLD_END);
  if (signedByte) return static_cast<std::int8_t>(word & 0xFF);
  if (signedHalf) return signed16(word);
  return static_cast<std::int32_t>(word & 0xFFFF);
}

// Address 34269 with word 0xFFF6 gives MembranePotential{5, -10}.
OutputEvent decodeNeuronState(std::uint32_t address, std::uint32_t word) {
  if (within(address, VMEM, VMEM_END)) return MembranePotential{neuronOf(address, VMEM), signed16(word)};
  if (within(address, ISYN, ISYN2)) return SynapticCurrent{neuronOf(address, ISYN), signed16(word)};
  if (within(address, ISYN2, VMEM))
    return ReservoirSynapticCurrent2{neuronOf(address, ISYN2), signed16(word)};
  if (within(address, SPIKE, SPIKE_END)) {
    return ReservoirSpike{neuronOf(address, SPIKE), static_cast<std::uint8_t>(word & 0xFF)};
  }
  return MemoryValue{address, memoryValue(address, word)};
}

}  // namespace zephin::event
