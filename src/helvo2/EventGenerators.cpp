#include "helvo2/EventGenerators.h"

#include <cassert>

namespace helvo2 {

namespace {

constexpr std::uint64_t command(std::uint64_t code) { return code << 36; }

constexpr std::uint64_t CamCommand = 3ull << 38;
constexpr std::uint64_t R1LutCommand = command(10);
constexpr std::uint64_t DvsLutCommand = command(9);
constexpr std::uint64_t DvsFilterCommand = command(8);
constexpr std::uint64_t ParamGenCommand = command(4);
constexpr std::uint64_t InputSpikeCommand = command(2);
constexpr std::uint64_t AerControlCommand = command(1);
constexpr std::uint64_t ParameterAddressMask = ParamGenPGMask | ParamGenBranchMask;

}  // namespace

std::uint64_t EventGenerators::genProgramCamEvent(std::uint32_t core, std::uint32_t neuron,
                                                  std::uint32_t synapse, std::uint32_t tag,
                                                  std::uint32_t configuration) {
  assert(core < NumCores && neuron < NeuronsPerCore && synapse < SynapsesPerNeuron);
  assert(tag < (1u << TagWidthBits) && configuration <= 0x7FF);
  return (neuron & 0xFull) | std::uint64_t{synapse} << 4 | std::uint64_t{neuron >> 4} << 10 |
         std::uint64_t{core} << 14 | std::uint64_t{tag} << 16 |
         std::uint64_t{configuration} << CamSynapseConfShift | CamCommand;
}

std::uint64_t EventGenerators::genProgramR1LutEvent(std::uint32_t core, std::uint32_t neuron,
                                                    std::uint32_t tagIndex,
                                                    const Helvo2Destination& destination) {
  assert(core < NumCores && neuron < NeuronsPerCore && tagIndex < TagsPerNeuron);
  return std::uint64_t{tagIndex} | std::uint64_t{neuron} << 2 | std::uint64_t{core} << 10 |
         destination.toBits() << 12 | R1LutCommand;
}

std::uint64_t EventGenerators::genProgramDvsLutEvent(std::uint32_t row,
                                                     const Helvo2Destination& destination) {
  assert(row <= DvsLutRowMask);
  return std::uint64_t{row} | destination.toBits() << 12 | DvsLutCommand;
}

std::uint64_t EventGenerators::genProgramDvsFilterEvent(std::uint32_t row, std::uint32_t x, std::uint32_t y) {
  assert(row <= DvsFilterRowMask && x <= DvsCoordinateMax && y <= DvsCoordinateMax);
  return std::uint64_t{row} | std::uint64_t{x} << DvsFilterXAddrShift |
         std::uint64_t{y} << DvsFilterYAddrShift | DvsFilterCommand;
}

std::uint64_t EventGenerators::genParamGenEvent(const Helvo2Parameter& parameter) {
  assert((parameter._address & ~ParameterAddressMask) == 0);
  assert(parameter.type == 'P' || parameter.type == 'N');
  assert(parameter.coarseValue <= MaxParamGenMasterSrcSel && parameter.fineValue <= MaxParamGenIDivFine);
  return static_cast<std::uint64_t>(parameter.type == 'N') | std::uint64_t{parameter.fineValue} << 1 |
         std::uint64_t{parameter.coarseValue} << 9 | parameter._address | ParamGenCommand;
}

std::uint64_t EventGenerators::genInputSpikeEvent(const Helvo2Destination& destination) {
  return destination.toBits() | InputSpikeCommand;
}

std::uint64_t EventGenerators::genAerControlEvent(AercRegister reg, std::uint32_t value) {
  return std::uint64_t{static_cast<std::uint32_t>(reg)} | std::uint64_t{value} << 4 | AerControlCommand;
}

std::uint64_t EventGenerators::genConfigLatchEvent(std::uint32_t core, std::uint32_t neuron, Latch latch) {
  assert(core < NumCores && neuron < NeuronsPerCore);
  return std::uint64_t{static_cast<std::uint32_t>(latch)} | std::uint64_t{neuron} << 4 | 1ull << 12 |
         std::uint64_t{core} << 13;
}

std::uint64_t EventGenerators::genResetLatchesEvent(std::uint32_t core, Latch latch) {
  assert(core < NumCores);
  return std::uint64_t{static_cast<std::uint32_t>(latch)} | std::uint64_t{core} << 13;
}

}  // namespace helvo2
