/*
 * Packs chip configuration and input spikes into words by shifting each field to its place and
 * joining the fields with OR. The builders are static and keep no state, so a word depends only on
 * its arguments and calls need no order. Index and value fields that could overflow go through
 * require before they are shifted, while a destination arrives already packed by its toBits. The
 * command sits in the top four of the 40 bits, except that CAM words use only the top two and
 * latch words leave all four zero.
 */
#include "helvo2/EventGenerators.h"

#include <stdexcept>
#include <string>

namespace helvo2 {

namespace {

// Places a four-bit code in bits 36 to 39, so a payload has to stay within bits 0 to 35.
constexpr std::uint64_t command(std::uint64_t code) { return code << 36; }

// Only bits 38 and 39 are set here, not a full four-bit code, because the synapse configuration of
// a CAM word reaches up to bit 37.
constexpr std::uint64_t CamCommand = 3ull << 38;
constexpr std::uint64_t R1LutCommand = command(10);
constexpr std::uint64_t DvsLutCommand = command(9);
constexpr std::uint64_t DvsFilterCommand = command(8);
constexpr std::uint64_t ParamGenCommand = command(4);
constexpr std::uint64_t InputSpikeCommand = command(2);
constexpr std::uint64_t AerControlCommand = command(1);
constexpr std::uint64_t ParameterAddressMask = ParamGenPGMask | ParamGenBranchMask;

// A field wider than its place in the word would change its neighbours or the
// command bits; such a value is refused.
void require(bool fits, const char* builder, const char* field, std::uint64_t value) {
  if (!fits) {
    throw std::out_of_range(std::string(builder) + ": " + field + " " + std::to_string(value) +
                            " is out of range");
  }
}

}  // namespace

std::uint64_t EventGenerators::genProgramCamEvent(std::uint32_t core, std::uint32_t neuron,
                                                  std::uint32_t synapse, std::uint32_t tag,
                                                  std::uint32_t configuration) {
  constexpr const char* Builder = "genProgramCamEvent";
  require(core < NumCores, Builder, "core", core);
  require(neuron < NeuronsPerCore, Builder, "neuron", neuron);
  require(synapse < SynapsesPerNeuron, Builder, "synapse", synapse);
  require(tag < (1u << TagWidthBits), Builder, "tag", tag);
  require(configuration <= 0x7FF, Builder, "configuration", configuration);
  // The neuron number is split: its low four bits go to bits 0 to 3 and its high four to bits 10
  // to 13, with the synapse between them in bits 4 to 9. Core 1, neuron 37 and synapse 3 give 5 +
  // 48 + 2048 + 16384 = 18485 before tag and configuration are added.
  return (neuron & 0xFull) | std::uint64_t{synapse} << 4 | std::uint64_t{neuron >> 4} << 10 |
         std::uint64_t{core} << 14 | std::uint64_t{tag} << 16 |
         std::uint64_t{configuration} << CamSynapseConfShift | CamCommand;
}

std::uint64_t EventGenerators::genProgramR1LutEvent(std::uint32_t core, std::uint32_t neuron,
                                                    std::uint32_t tagIndex,
                                                    const Helvo2Destination& destination) {
  constexpr const char* Builder = "genProgramR1LutEvent";
  require(core < NumCores, Builder, "core", core);
  require(neuron < NeuronsPerCore, Builder, "neuron", neuron);
  require(tagIndex < TagsPerNeuron, Builder, "tag index", tagIndex);
  // Tag index, neuron and core take bits 0 to 11, which leaves 24 bits for the destination below
  // the command at bit 36.
  return std::uint64_t{tagIndex} | std::uint64_t{neuron} << 2 | std::uint64_t{core} << 10 |
         destination.toBits() << 12 | R1LutCommand;
}

std::uint64_t EventGenerators::genProgramDvsLutEvent(std::uint32_t row,
                                                     const Helvo2Destination& destination) {
  require(row <= DvsLutRowMask, "genProgramDvsLutEvent", "row", row);
  return std::uint64_t{row} | destination.toBits() << 12 | DvsLutCommand;
}

std::uint64_t EventGenerators::genProgramDvsFilterEvent(std::uint32_t row, std::uint32_t x, std::uint32_t y) {
  constexpr const char* Builder = "genProgramDvsFilterEvent";
  require(row <= DvsFilterRowMask, Builder, "row", row);
  require(x <= DvsCoordinateMax, Builder, "x", x);
  require(y <= DvsCoordinateMax, Builder, "y", y);
  return std::uint64_t{row} | std::uint64_t{x} << DvsFilterXAddrShift |
         std::uint64_t{y} << DvsFilterYAddrShift | DvsFilterCommand;
}

std::uint64_t EventGenerators::genParamGenEvent(const Helvo2Parameter& parameter) {
  constexpr const char* Builder = "genParamGenEvent";
  // The address is already in word position, so it is joined below without a shift. A bit outside
  // the generator and branch fields would land in the type, value or command bits.
  require((parameter._address & ~ParameterAddressMask) == 0, Builder, "address", parameter._address);
  require(parameter.type == 'P' || parameter.type == 'N', Builder, "type",
          static_cast<unsigned char>(parameter.type));
  require(parameter.coarseValue <= MaxParamGenMasterSrcSel, Builder, "coarse value", parameter.coarseValue);
  require(parameter.fineValue <= MaxParamGenIDivFine, Builder, "fine value", parameter.fineValue);
  // Bit 0 is 1 for type N and 0 for P, the fine value takes bits 1 to 8 and the coarse value bits
  // 9 to 11. Type N with fine 10 and coarse 3 gives 1 + 20 + 1536 = 1557, plus address and
  // command.
  return static_cast<std::uint64_t>(parameter.type == 'N') | std::uint64_t{parameter.fineValue} << 1 |
         std::uint64_t{parameter.coarseValue} << 9 | parameter._address | ParamGenCommand;
}

std::uint64_t EventGenerators::genInputSpikeEvent(const Helvo2Destination& destination) {
  return destination.toBits() | InputSpikeCommand;
}

std::uint64_t EventGenerators::genAerControlEvent(AercRegister reg, std::uint32_t value) {
  // A 32-bit register value fills bits 4 to 35 exactly, so no value can reach the command bits.
  return std::uint64_t{static_cast<std::uint32_t>(reg)} | std::uint64_t{value} << 4 | AerControlCommand;
}

std::uint64_t EventGenerators::genConfigLatchEvent(std::uint32_t core, std::uint32_t neuron, Latch latch) {
  require(core < NumCores, "genConfigLatchEvent", "core", core);
  require(neuron < NeuronsPerCore, "genConfigLatchEvent", "neuron", neuron);
  // Bit 12 marks a word that addresses one neuron and is what sets it apart from a reset word.
  // Core 2, neuron 5 and latch 3 give 3 + 80 + 4096 + 16384 = 20563.
  return std::uint64_t{static_cast<std::uint32_t>(latch)} | std::uint64_t{neuron} << 4 | 1ull << 12 |
         std::uint64_t{core} << 13;
}

std::uint64_t EventGenerators::genResetLatchesEvent(std::uint32_t core, Latch latch) {
  require(core < NumCores, "genResetLatchesEvent", "core", core);
  // The same layout with bit 12 and the neuron field left at zero, so the word names a latch and a
  // core but no neuron. Core 2 and latch 3 give 16387.
  return std::uint64_t{static_cast<std::uint32_t>(latch)} | std::uint64_t{core} << 13;
}

}  // namespace helvo2
