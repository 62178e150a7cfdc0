/*
 * Holds the settings of the recurrent stage as plain values: weight matrices, per-neuron
 * parameters and stage-wide settings, all with defaults that describe a single unconnected neuron.
 * The ruvex holders at the end list the same members by name, so code that works through that
 * metadata reaches them without naming the struct fields itself.
 */
#pragma once

// The reservoir of a zephin chip: up to 1000 recurrently connected neurons.

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "ruvex/Meta.h"
#include "zephin/configuration/Weights.h"

namespace zephin::configuration {

struct ReservoirNeuron {
  std::int16_t threshold = 0;
  std::uint8_t v_mem_decay = 0;
  std::uint8_t i_syn_decay = 0;
  std::uint8_t i_syn2_decay = 0;
  // Another reservoir neuron; used only while the reservoir's aliasing is on.
  std::optional<std::uint16_t> alias_target;
  // Defaulted, so a member added to the struct takes part in the comparison without further work.
  friend bool operator==(const ReservoirNeuron&, const ReservoirNeuron&) = default;
};

struct ReservoirConfig {
  std::uint8_t weight_bit_shift = 0;
  // Square: row = source neuron, column = target neuron; non-zero entries are connections.
  Weights weights = defaultWeights();
  Weights syn2_weights = defaultWeights();
  // One element, in step with the 1 x 1 default matrices. Resizing the matrices does not resize
  // this list.
  std::vector<ReservoirNeuron> neurons{ReservoirNeuron{}};
  bool aliasing = false;
  friend bool operator==(const ReservoirConfig&, const ReservoirConfig&) = default;
};

// Active reservoir neurons.
std::uint64_t getReservoirNeuronCount(const ReservoirConfig& config);

// The second-synapse switch is passed in because it belongs to the whole chip's configuration, not
// to this struct.
bool validate(const ReservoirConfig& config, bool synapse2Enable, std::ostream& out);

}  // namespace zephin::configuration

template <>
struct ruvex::MetaHolder<zephin::configuration::ReservoirNeuron> {
  using T = zephin::configuration::ReservoirNeuron;
  // Written by hand: a new field stays unknown to ruvex until it is added here.
  static constexpr auto members =
      std::make_tuple(member("threshold", &T::threshold), member("v_mem_decay", &T::v_mem_decay),
                      member("i_syn_decay", &T::i_syn_decay), member("i_syn2_decay", &T::i_syn2_decay),
                      member("alias_target", &T::alias_target));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<zephin::configuration::ReservoirConfig> {
  using T = zephin::configuration::ReservoirConfig;
  static constexpr auto members =
      std::make_tuple(member("weight_bit_shift", &T::weight_bit_shift),
                      util::tensor::nestedListMember<&T::weights>("weights"),
                      util::tensor::nestedListMember<&T::syn2_weights>("syn2_weights"),
                      member("neurons", &T::neurons), member("aliasing", &T::aliasing));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
