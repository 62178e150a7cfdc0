/*
 * Fixes the sizes, bit positions and enumerations that the rest of helvo2 computes with, and gives
 * eight of the enums a table of names. The shifts and masks describe fields of the words that
 * EventGenerators builds, so a changed limit has to agree with the width of its field there. Some
 * enum values are bit positions, as in SadcEnableBits, and others are the field contents
 * themselves. Everything is constexpr and inline, so including the header from many sources adds
 * no mutable state and no duplicate definitions.
 */
#pragma once

// The dimensions of a helvo2 chip, the limits of its configuration fields and
// the enumerations that its records, words and boards share.

#include <array>
#include <cstdint>

#include "enumnames/EnumNames.h"

namespace helvo2 {

// The counts of cores, neurons, synapses and tags are exclusive bounds for indices that start at
// 0, and the word builders test them with <. Each fills its field exactly: 256 neurons need 8 bits
// and 64 synapses need 6, so a larger count would need a new word layout.
inline constexpr std::uint32_t NumCores = 4;
inline constexpr std::uint32_t NeuronsPerCore = 256;
inline constexpr std::uint32_t SynapsesPerNeuron = 64;
inline constexpr std::uint32_t TagsPerNeuron = 4;
inline constexpr std::uint32_t TagWidthBits = 11;
inline constexpr std::uint32_t MaxChips = 4;
inline constexpr std::uint32_t NumSadcChannels = 64;
inline constexpr std::uint32_t NumBioampChannels = 8;
inline constexpr std::uint32_t NumSadcGroups = 3;
inline constexpr std::uint32_t NumDvsPixelDestinations = 4096;
inline constexpr std::uint32_t DvsFilterSize = 64;
inline constexpr std::uint32_t NumAercRegisters = 8;

// The configuration follows the 11-bit tag that starts at bit 16, since 16 + 11 = 27. It covers
// bits 27 to 37 and ends right below the CAM command in bits 38 and 39.
inline constexpr std::uint64_t CamSynapseConfShift = 27;
inline constexpr std::uint64_t CamSynapseConfMask = 0x7FFull << CamSynapseConfShift;
// This and the filter row mask below are also the highest row numbers, one less than
// NumDvsPixelDestinations (4096) and DvsFilterSize (64). Each pair has to change together.
inline constexpr std::uint32_t DvsLutRowMask = 4095;
inline constexpr std::uint32_t DvsFilterRowMask = 63;
// A filter word holds the row in bits 0 to 5, x in bits 6 to 14 and y in bits 15 to 23. The two
// 9-bit coordinate fields are the reason for DvsCoordinateMax, 2^9 - 1 = 511.
inline constexpr std::uint64_t DvsFilterXAddrShift = 6;
inline constexpr std::uint64_t DvsFilterXAddrMask = 0x1FFull << DvsFilterXAddrShift;
inline constexpr std::uint64_t DvsFilterYAddrShift = 15;
inline constexpr std::uint64_t DvsFilterYAddrMask = 0x1FFull << DvsFilterYAddrShift;
inline constexpr std::uint32_t DvsCoordinateMax = 511;
// These shifts are positions in the finished parameter word, not in a separate address: the
// generator takes bits 19 and 20, the branch bits 12 to 18. Generator 1 with branch 5 gives 524288
// + 20480 = 544768.
inline constexpr std::uint64_t ParamGenPGShift = 19;
inline constexpr std::uint64_t ParamGenPGMask = 0x3ull << ParamGenPGShift;
inline constexpr std::uint64_t ParamGenBranchShift = 12;
inline constexpr std::uint64_t ParamGenBranchMask = 0x7Full << ParamGenBranchShift;
// Inclusive limit. The coarse field is three bits wide and could hold 7, but 6 and 7 are refused,
// so the field width alone is not the check.
inline constexpr std::uint32_t MaxParamGenMasterSrcSel = 5;
inline constexpr std::uint32_t MaxParamGenIDivFine = 255;
// Inclusive, and equal to the largest value of the two-bit gain field in AER register 3.
inline constexpr std::uint32_t MaxBacAmpCoreGain = 3;
inline constexpr std::int32_t MaxHop = 7;
inline constexpr std::uint32_t NeuronTagWidthBits = 11;
inline constexpr std::uint32_t BioampRouteTagWidthBits = 3;
inline constexpr std::uint32_t ParameterCookieCount = 384;

enum class ParamGen : std::int32_t { PG0 = 0, PG1 = 1, PG2 = 2 };
enum class ResetType : std::uint8_t { LogicReset = 1, ConfigReset = 2, PowerCycle = 3 };
// Apart from none, each value is a single bit, from bit 7 for shunt to bit 10 for ampa, so the
// values work as flags and not as consecutive indices.
enum class Dendrite : std::uint16_t { none = 0, shunt = 128, nmda = 256, gaba = 512, ampa = 1024 };
// The values skip the odd numbers, so a mode cannot serve as an index into a table of three.
enum class DvsMode : std::int32_t { Dvs128 = 0, Davis240c = 2, Davis346 = 4 };
enum class ParameterType : std::int32_t { p = 0, n = 1 };
enum class BusId : std::uint8_t { Rst = 0, II = 1, W = 2, N = 3, E = 4, S = 5, DVS = 6, sADC = 7 };
enum class Helvo2ModuleConfigGroup : std::int32_t {
  Global = 0,
  AerReset = 1,
  RegReset = 2,
  BusFpgaToII = 3,
  BusFpgaToWest = 4,
  BusWestToFpga = 5,
  BusFpgaToSouth = 6,
  BusSouthToFpga = 7,
  BusFpgaToEast = 8,
  BusEastToFpga = 9,
  BusFpgaToNorth = 10,
  BusNorthToFpga = 11,
  BusFpgaToDvs = 12,
  BusSadcToFpga = 13,
  SadcRateCalc = 14,
};
enum class Helvo2ModuleConfigName : std::uint16_t {
  ENABLE_MASK = 0,
  IIDelay = 1,
  UP_TO_UP_CYCLES = 2,
  UP_TO_DOWN_CYCLES = 3,
};

// The chip's AER controller registers 0-7.
enum class AercRegister : std::uint32_t {};
// 0 is a core's neuron monitor; 1-14 are the latch flags of a neuron in their
// declaration order.
enum class Latch : std::uint32_t { Monitor = 0 };
// The bit of a core signal in its generator's SADC disable register (even
// core of a pair; the odd core uses the next bit up).
enum class SadcEnableBits : std::uint32_t {
  // Taken with the next bit up for the odd core, these positions fill bits 1 to 30 except 5 and
  // 22. Bits 0, 5, 22 and 31 are left for the NCCF signals that Helvo2Chip adds, so a new entry
  // here would collide with a bit in use.
  SoifMem = 1,
  SoifRefractory = 3,
  SoadDpi = 6,
  SocaDpi = 8,
  DeamEdpi = 10,
  DeamIdpi = 12,
  DenmEdpi = 14,
  DenmIdpi = 16,
  DegaIdpi = 18,
  DescIdpi = 20,
  SyW42 = 23,
  SyW21 = 25,
  SohoSogain = 27,
  SohoDegain = 29,
};
// A bit position in AER register 7.
enum class MonitorBufferEnableBits : std::uint32_t {};

// AercRegister has no named enumerators, so this array is what a loop over the registers can run
// through. Its values are 0 to 7 in ascending order, which makes index and register number equal.
inline constexpr std::array<AercRegister, 8> AercRegisters{AercRegister{0}, AercRegister{1}, AercRegister{2},
                                                           AercRegister{3}, AercRegister{4}, AercRegister{5},
                                                           AercRegister{6}, AercRegister{7}};

// Lists Monitor and the 14 flags in ascending order. The highest value, 14, fits the four-bit
// latch field below the neuron number in a latch word.
inline constexpr std::array<Latch, 15> LatchTypes{Latch{0},  Latch{1},  Latch{2},  Latch{3},  Latch{4},
                                                  Latch{5},  Latch{6},  Latch{7},  Latch{8},  Latch{9},
                                                  Latch{10}, Latch{11}, Latch{12}, Latch{13}, Latch{14}};

}  // namespace helvo2

// The specialisations stand after the end of helvo2 because the language allows them only in a
// namespace that encloses enumnames. Each must be visible before code first uses the names of its
// enum.
template <>
struct enumnames::EnumNames<helvo2::ParamGen> {
  // The array's length is deduced from the entries listed, here and in the tables below. An
  // enumerator added to an enum therefore needs its entry added by hand, as the deduction does not
  // notice a missing one.
  static constexpr std::array entries{entry(helvo2::ParamGen::PG0, "PG0"),
                                      entry(helvo2::ParamGen::PG1, "PG1"),
                                      entry(helvo2::ParamGen::PG2, "PG2")};
};

template <>
struct enumnames::EnumNames<helvo2::ResetType> {
  static constexpr std::array entries{entry(helvo2::ResetType::LogicReset, "LogicReset"),
                                      entry(helvo2::ResetType::ConfigReset, "ConfigReset"),
                                      entry(helvo2::ResetType::PowerCycle, "PowerCycle")};
};

template <>
struct enumnames::EnumNames<helvo2::Dendrite> {
  static constexpr std::array entries{
      entry(helvo2::Dendrite::none, "none"), entry(helvo2::Dendrite::shunt, "shunt"),
      entry(helvo2::Dendrite::nmda, "nmda"), entry(helvo2::Dendrite::gaba, "gaba"),
      entry(helvo2::Dendrite::ampa, "ampa")};
};

template <>
struct enumnames::EnumNames<helvo2::DvsMode> {
  static constexpr std::array entries{entry(helvo2::DvsMode::Dvs128, "Dvs128"),
                                      entry(helvo2::DvsMode::Davis240c, "Davis240c"),
                                      entry(helvo2::DvsMode::Davis346, "Davis346")};
};

// These names are lower case, while genParamGenEvent accepts only the upper-case characters 'P'
// and 'N' in a parameter record, so the two spellings are not interchangeable.
template <>
struct enumnames::EnumNames<helvo2::ParameterType> {
  static constexpr std::array entries{entry(helvo2::ParameterType::p, "p"),
                                      entry(helvo2::ParameterType::n, "n")};
};

template <>
struct enumnames::EnumNames<helvo2::BusId> {
  static constexpr std::array entries{entry(helvo2::BusId::Rst, "Rst"), entry(helvo2::BusId::II, "II"),
                                      entry(helvo2::BusId::W, "W"),     entry(helvo2::BusId::N, "N"),
                                      entry(helvo2::BusId::E, "E"),     entry(helvo2::BusId::S, "S"),
                                      entry(helvo2::BusId::DVS, "DVS"), entry(helvo2::BusId::sADC, "sADC")};
};

template <>
struct enumnames::EnumNames<helvo2::Helvo2ModuleConfigGroup> {
  using G = helvo2::Helvo2ModuleConfigGroup;
  static constexpr std::array entries{entry(G::Global, "Global"),
                                      entry(G::AerReset, "AerReset"),
                                      entry(G::RegReset, "RegReset"),
                                      entry(G::BusFpgaToII, "BusFpgaToII"),
                                      entry(G::BusFpgaToWest, "BusFpgaToWest"),
                                      entry(G::BusWestToFpga, "BusWestToFpga"),
                                      entry(G::BusFpgaToSouth, "BusFpgaToSouth"),
                                      entry(G::BusSouthToFpga, "BusSouthToFpga"),
                                      entry(G::BusFpgaToEast, "BusFpgaToEast"),
                                      entry(G::BusEastToFpga, "BusEastToFpga"),
                                      entry(G::BusFpgaToNorth, "BusFpgaToNorth"),
                                      entry(G::BusNorthToFpga, "BusNorthToFpga"),
                                      entry(G::BusFpgaToDvs, "BusFpgaToDvs"),
                                      entry(G::BusSadcToFpga, "BusSadcToFpga"),
                                      entry(G::SadcRateCalc, "SadcRateCalc")};
};

template <>
struct enumnames::EnumNames<helvo2::Helvo2ModuleConfigName> {
  using N = helvo2::Helvo2ModuleConfigName;
  static constexpr std::array entries{entry(N::ENABLE_MASK, "ENABLE_MASK"), entry(N::IIDelay, "IIDelay"),
                                      entry(N::UP_TO_UP_CYCLES, "UP_TO_UP_CYCLES"),
                                      entry(N::UP_TO_DOWN_CYCLES, "UP_TO_DOWN_CYCLES")};
};
