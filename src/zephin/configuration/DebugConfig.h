#pragma once

// Debug and monitoring settings of a zephin chip, and the neuron ranges whose
// state is read out while it runs.

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>

#include "ruvex/Meta.h"

namespace zephin::configuration {

struct NeuronRange {
  std::uint16_t neuron_id = 0;
  std::uint16_t length = 1;
  NeuronRange() = default;
  NeuronRange(std::uint16_t neuron_id, std::uint16_t length) : neuron_id(neuron_id), length(length) {}
  friend bool operator==(const NeuronRange&, const NeuronRange&) = default;
};

struct DebugConfig {
  bool clock_enable = false;
  bool ram_power_enable = false;
  // Four monitor selections of 12 bits each.
  std::array<std::uint16_t, 4> monitors{};
  std::uint8_t input_write_select = 0;
  std::uint8_t input_read_select = 0;
  bool input_select_enable = false;
  // Membrane potential and synaptic current cover the reservoir neurons, then
  // the readout neurons; the second synaptic current and spikes exist for
  // reservoir neurons only.
  std::optional<NeuronRange> monitor_neuron_v_mem;
  std::optional<NeuronRange> monitor_neuron_i_syn;
  std::optional<NeuronRange> monitor_neuron_i_syn2;
  std::optional<NeuronRange> monitor_neuron_spike;
  friend bool operator==(const DebugConfig&, const DebugConfig&) = default;
};

bool validate(const DebugConfig& config, std::uint64_t reservoirNeuronCount, std::uint64_t outputNeuronCount,
              std::ostream& out);

}  // namespace zephin::configuration

template <>
struct ruvex::MetaHolder<zephin::configuration::NeuronRange> {
  using T = zephin::configuration::NeuronRange;
  static constexpr auto members =
      std::make_tuple(member("neuron_id", &T::neuron_id), member("length", &T::length));
  static constexpr auto constructors = std::make_tuple(
      Constructor<>{}, constructor<std::uint16_t, std::uint16_t>(parameters("neuron_id", "length")));
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<zephin::configuration::DebugConfig> {
  using T = zephin::configuration::DebugConfig;
  static constexpr auto members = std::make_tuple(
      member("clock_enable", &T::clock_enable), member("ram_power_enable", &T::ram_power_enable),
      member("monitors", &T::monitors), member("input_write_select", &T::input_write_select),
      member("input_read_select", &T::input_read_select),
      member("input_select_enable", &T::input_select_enable),
      member("monitor_neuron_v_mem", &T::monitor_neuron_v_mem),
      member("monitor_neuron_i_syn", &T::monitor_neuron_i_syn),
      member("monitor_neuron_i_syn2", &T::monitor_neuron_i_syn2),
      member("monitor_neuron_spike", &T::monitor_neuron_spike));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
