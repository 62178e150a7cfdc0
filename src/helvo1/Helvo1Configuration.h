/*
 * Holds a whole board's settings as nested values, so copying or comparing a configuration covers
 * each neuron, synapse and bias in it. Default construction already gives a full board: the
 * constructors fill in the ids, the first destination of each neuron and the bias values from the
 * table below. The second half describes the same types to the enum-name and reflection templates,
 * by member name and pointer. A field added to a struct therefore needs an entry there too, while
 * the defaulted comparisons pick it up by themselves.
 */
#pragma once

// The configuration of a helvo1 board: four chips of four cores of 256
// neurons, each neuron with 64 synapses (CAM entries) and 4 destinations
// (SRAM entries), each core with its 25 named biases. Plain values; the ids
// inside are ordinary members that nothing keeps consistent with a record's
// position. The order of each reflection declaration is the member index on
// the wire and the order of the JSON and binary forms.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "enumnames/EnumNames.h"
#include "ruvex/Meta.h"

namespace helvo1 {

enum class Helvo1SynType : int { GABA_B = 0, GABA_A = 1, NMDA = 2, AMPA = 3 };

// A default synapse is not marked as unused: it reads as NMDA listening to neuron 0 of core 0.
// inputNeuronAddress joins the two ids as (core << 8) | neuron, so core 2, neuron 5 gives 517.
// Keep listenNeuronId below 256, as higher bits land in the core part.
struct Helvo1Synapse {
  Helvo1SynType synType = Helvo1SynType::NMDA;
  std::uint16_t listenNeuronId = 0;
  std::uint8_t listenCoreId = 0;
  bool operator==(const Helvo1Synapse&) const = default;
};

// The Helvo1Neuron constructor fills this aggregate by position. Most members share one type, so
// swapping two of them would still compile and put the values in the wrong fields.
struct Helvo1Destination {
  std::uint8_t targetChipId = 0;
  bool inUse = false;
  std::uint8_t virtualCoreId = 0;
  std::uint8_t coreMask = 0;
  std::uint8_t sx = 0;
  std::uint8_t sy = 0;
  std::uint8_t dx = 0;
  std::uint8_t dy = 0;
  bool operator==(const Helvo1Destination&) const = default;
};

struct Helvo1Neuron {
  // Same as ids 0, 0, 0, so even a default neuron has destination 0 in use; destinations 1 to 3
  // start unused.
  Helvo1Neuron();
  // Destination 0 routes to the chip's own place on the board.
  Helvo1Neuron(std::uint8_t chipId, std::uint8_t coreId, std::uint16_t neuronId);

  std::uint8_t chipId = 0;
  std::uint8_t coreId = 0;
  std::uint16_t neuronId = 0;
  std::array<Helvo1Synapse, 64> synapses{};
  std::array<Helvo1Destination, 4> destinations{};
  bool operator==(const Helvo1Neuron&) const = default;
};

// One row of the bias table.
struct BiasRow {
  // A view, not a copy: the table's rows point at string literals, which last for the whole run.
  std::string_view name;
  std::uint8_t coarse;
  std::uint8_t fine;
  std::string_view type;
};

// The 25 biases of every core; a bias's id is its row.
inline constexpr std::array<BiasRow, 25> biasTable{{
    {"PULSE_PWLK_P", 4, 106, "P"},
    {"PS_WEIGHT_INH_S_N", 0, 0, "N"},
    {"PS_WEIGHT_INH_F_N", 0, 0, "N"},
    {"PS_WEIGHT_EXC_S_N", 0, 0, "N"},
    {"PS_WEIGHT_EXC_F_N", 0, 0, "N"},
    {"IF_RFR_N", 4, 3, "N"},
    {"IF_TAU1_N", 0, 5, "N"},
    {"IF_AHTAU_N", 4, 80, "N"},
    {"IF_CASC_N", 0, 0, "N"},
    {"IF_TAU2_N", 0, 100, "N"},
    {"IF_BUF_P", 4, 80, "P"},
    {"IF_AHTHR_N", 4, 80, "N"},
    {"IF_THR_N", 3, 120, "N"},
    {"NPDPIE_THR_S_P", 0, 40, "P"},
    {"NPDPIE_THR_F_P", 0, 0, "P"},
    {"NPDPII_THR_F_P", 0, 0, "P"},
    {"NPDPII_THR_S_P", 0, 0, "P"},
    {"IF_NMDA_N", 0, 0, "N"},
    {"IF_DC_P", 6, 30, "P"},
    {"IF_AHW_P", 0, 0, "P"},
    {"NPDPII_TAU_S_P", 0, 40, "P"},
    {"NPDPII_TAU_F_P", 0, 0, "P"},
    {"NPDPIE_TAU_F_P", 0, 40, "P"},
    {"NPDPIE_TAU_S_P", 0, 0, "P"},
    {"R2R_P", 3, 85, "P"},
}};

// Bias name to bias id, the rows of the bias table.
extern const std::map<std::string, std::uint8_t> ParamNameToIdMap;

struct Helvo1Parameter {
  // Yields a valid bias name with values 0 and 0, not the table's 4 and 106 for that name.
  Helvo1Parameter() = default;
  // The type is the name's last letter.
  Helvo1Parameter(const std::string& name, std::uint8_t coarse, std::uint8_t fine);
  // Stores the type as given, without comparing it with the name's last letter; a name outside the
  // bias table throws runtime_error before anything is assigned.
  Helvo1Parameter(const std::string& name, std::uint8_t coarse, std::uint8_t fine, const std::string& type);

  std::string paramName = "PULSE_PWLK_P";
  std::uint8_t coarseValue = 0;
  std::uint8_t fineValue = 0;
  std::string type = "P";
  bool operator==(const Helvo1Parameter&) const = default;
};

struct Helvo1ParameterGroup {
  Helvo1ParameterGroup() : Helvo1ParameterGroup(0, 0) {}
  // The 25 biases of the bias table.
  Helvo1ParameterGroup(std::uint8_t chipId, std::uint8_t coreId);

  // Keyed by bias name, so iteration is alphabetical and not by bias id: IF_AHTAU_N comes first
  // although its id is 7. The key and the paramName inside the value are separate strings; whoever
  // edits one must keep the other in step.
  std::map<std::string, Helvo1Parameter> paramMap;
  std::uint8_t coreId = 0;
  std::uint8_t chipId = 0;

  // Returns a copy, so changing the result leaves the group as it was; edit paramMap to change a
  // bias.
  Helvo1Parameter getParameterByName(std::string name) const;
  std::uint8_t getCoreId() const { return coreId; }
  std::uint8_t getChipId() const { return chipId; }
  // The bias's current in hundredths of a picoampere.
  float getLinearParameter(std::string name) const;
  bool operator==(const Helvo1ParameterGroup&) const = default;

 private:
  // Throws invalid_argument for a name missing from paramMap, whereas the Helvo1Parameter
  // constructors throw runtime_error for one missing from the table. The reference is good only
  // while that map entry exists.
  const Helvo1Parameter& find(const std::string& name) const;
};

struct Helvo1Core {
  Helvo1Core() : Helvo1Core(0, 0) {}
  Helvo1Core(std::uint8_t chipId, std::uint8_t coreId);

  std::uint8_t chipId = 0;
  std::uint8_t coreId = 0;
  // Each element is first default-built with ids 0, 0, 0; the core's constructor then replaces it
  // with one whose neuronId is its index.
  std::array<Helvo1Neuron, 256> neurons;
  Helvo1ParameterGroup parameterGroup;
  bool operator==(const Helvo1Core&) const = default;
};

struct Helvo1Chip {
  Helvo1Chip() : Helvo1Chip(0) {}
  // Explicit, so a bare number does not silently turn into a full chip.
  explicit Helvo1Chip(std::uint8_t chipId);

  // Stored inline: 1024 neurons of about 548 bytes on common platforms make a chip more than half
  // a megabyte. Mind the stack when declaring one as a local variable.
  std::array<Helvo1Core, 4> cores;
  std::uint8_t chipId = 0;
  bool operator==(const Helvo1Chip&) const = default;
};

struct Helvo1Configuration {
  Helvo1Configuration();

  // Starts with four chips whose ids equal their index. The vector can be resized, but
  // checkBoardShape throws invalid_argument for any size other than 4.
  std::vector<Helvo1Chip> chips;
  bool operator==(const Helvo1Configuration&) const = default;
};

}  // namespace helvo1

template <>
struct enumnames::EnumNames<helvo1::Helvo1SynType> {
  using E = helvo1::Helvo1SynType;
  // Pairs each value with its spelling by hand, so a new synapse type needs its own entry here.
  static constexpr std::array entries{entry(E::GABA_B, "GABA_B"), entry(E::GABA_A, "GABA_A"),
                                      entry(E::NMDA, "NMDA"), entry(E::AMPA, "AMPA")};
};

template <>
struct ruvex::MetaHolder<helvo1::Helvo1Synapse> {
  using T = helvo1::Helvo1Synapse;
  static constexpr auto members =
      std::make_tuple(member("synType", &T::synType), member("listenNeuronId", &T::listenNeuronId),
                      member("listenCoreId", &T::listenCoreId));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<helvo1::Helvo1Destination> {
  using T = helvo1::Helvo1Destination;
  static constexpr auto members =
      std::make_tuple(member("targetChipId", &T::targetChipId), member("inUse", &T::inUse),
                      member("virtualCoreId", &T::virtualCoreId), member("coreMask", &T::coreMask),
                      member("sx", &T::sx), member("sy", &T::sy), member("dx", &T::dx), member("dy", &T::dy));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<helvo1::Helvo1Neuron> {
  using T = helvo1::Helvo1Neuron;
  static constexpr auto members = std::make_tuple(
      member("chipId", &T::chipId), member("coreId", &T::coreId), member("neuronId", &T::neuronId),
      member("synapses", &T::synapses), member("destinations", &T::destinations));
  // Only the default constructor is listed. A neuron made with it has destination 0 set for chip
  // 0, and writing chipId afterwards does not recompute that route.
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<helvo1::Helvo1Parameter> {
  using T = helvo1::Helvo1Parameter;
  static constexpr auto members =
      std::make_tuple(member("paramName", &T::paramName), member("coarseValue", &T::coarseValue),
                      member("fineValue", &T::fineValue), member("type", &T::type));
  // The four-argument constructor is left out, so a parameter built from arguments listed here
  // takes its type from its name.
  static constexpr auto constructors =
      std::make_tuple(Constructor<>{}, constructor<std::string, unsigned char, unsigned char>(
                                           parameters("param_name", "coarse_value", "fine_value")));
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<helvo1::Helvo1ParameterGroup> {
  using T = helvo1::Helvo1ParameterGroup;
  // coreId stands before chipId here, as in the struct, while the constructor takes chipId first.
  static constexpr auto members = std::make_tuple(member("paramMap", &T::paramMap),
                                                  member("coreId", &T::coreId), member("chipId", &T::chipId));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaFunctionHolder<helvo1::Helvo1ParameterGroup> {
  using T = helvo1::Helvo1ParameterGroup;
  // Both methods taking a name throw invalid_argument for an unknown one. None of the four changes
  // the group; edits go through the paramMap member.
  static constexpr auto memberFuncs =
      std::make_tuple(method("getParameterByName", &T::getParameterByName, parameters("name")),
                      method("getCoreId", &T::getCoreId), method("getChipId", &T::getChipId),
                      method("getLinearParameter", &T::getLinearParameter, parameters("name")));
};

template <>
struct ruvex::MetaHolder<helvo1::Helvo1Core> {
  using T = helvo1::Helvo1Core;
  static constexpr auto members =
      std::make_tuple(member("chipId", &T::chipId), member("coreId", &T::coreId),
                      member("neurons", &T::neurons), member("parameterGroup", &T::parameterGroup));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<helvo1::Helvo1Chip> {
  using T = helvo1::Helvo1Chip;
  // cores precedes chipId, unlike in a core, where the ids come first.
  static constexpr auto members = std::make_tuple(member("cores", &T::cores), member("chipId", &T::chipId));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<helvo1::Helvo1Configuration> {
  using T = helvo1::Helvo1Configuration;
  static constexpr auto members = std::make_tuple(member("chips", &T::chips));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
