/*
 * Gathers the low-level settings of the chip in nested plain records whose member initialisers
 * form the default setup, and describes each record to ruvex by field name. FactoryConfig is the
 * root of all but ReadoutConfig, which TarskConfiguration holds beside it. None of these records
 * defines a comparison, and the equality of TarskConfiguration leaves them out, so two
 * configurations that differ only here compare equal.
 */
#pragma once

// Factory settings and the readout layer of a tarsk2 chip: the twin family's
// records without the pixel filter's, under snake-case names, with the tarsk2
// sensor core's own current defaults.

#include <array>
#include <cstdint>

#include "ruvex/Meta.h"

namespace tarsk2::configuration {

// Default construction leaves the threshold at 0 and both the bypass and the filter's disable flag
// off.
struct ReadoutConfig {
  std::uint16_t threshold = 0;
  bool low_pass_filter_disable = false;
  bool low_pass_filter_32_not_16 = true;
  std::uint8_t input_address_interpretation = 0;
  bool bypass_enable = false;
  // The readout configuration register holds this selection in bits 6-7, which leaves room for 0
  // to 3, although the byte itself can carry more.
  std::uint8_t p2s_input_selection = 0;
};

// An aggregate that CnnLayerFactoryConfig fills by position, so the order of these three fields is
// part of its meaning: swapping two of them would silently swap the defaults there. The zeros
// apply only where no values are given.
struct TimingControlSRAM {
  std::uint8_t clock_pulse = 0;
  std::uint8_t clock_setup = 0;
  std::uint8_t macro_read = 0;
};

// One layer's settings for its three memories: a skip switch and a timing record for each of
// kernel, leak and neuron.
struct CnnLayerFactoryConfig {
  bool enable_kernel_skip_memory_cell = false;
  bool enable_leak_skip_memory_cell = false;
  // This name ends in defect where the two above end in cell; the name given to ruvex repeats the
  // difference, so code that looks fields up by name has to follow it.
  bool enable_neuron_skip_memory_defect = false;
  // Read as clock_pulse 32, clock_setup 16, macro_read 1. The leak memory has the first two the
  // other way round, 16 and 32, and the neuron memory has a setup of 0.
  TimingControlSRAM kernel{32, 16, 1};
  TimingControlSRAM leak{16, 32, 1};
  TimingControlSRAM neuron{16, 0, 1};
};

struct NeuronConfig {
  std::uint8_t clock_delay = 4;
  std::uint8_t reset_delay = 7;
};

// The defaults differ from field to field, so a value-initialised record is not all zeros: of the
// outputs, the first three start at 28 and the fourth at 32.
struct DvsCoreFactoryConfig {
  std::uint8_t sensor_config_timing = 0;
  std::uint8_t current_control_p3 = 0;
  std::uint8_t current_control_p4 = 10;
  std::uint8_t current_control_p5 = 14;
  std::uint8_t current_control_p6 = 12;
  std::uint8_t current_control_p7 = 15;
  std::uint8_t current_out1 = 28;
  std::uint8_t current_out2 = 28;
  std::uint8_t current_out3 = 28;
  std::uint8_t current_out4 = 32;
};

struct FactoryConfig {
  // One entry for each of the 9 CNN layers, indexed like the cnn_layers of TarskConfiguration. The
  // arrays need no initialiser, since every element takes the defaults of its own type.
  std::array<CnnLayerFactoryConfig, 9> cnn_layers;
  std::array<NeuronConfig, 16> neurons;
  std::uint8_t out_data_request_delay = 16;
  bool monitor_input_enable = false;
  bool s2p_monitor_enable = false;
  std::uint8_t delay_handshake_to_decoder = 6;
  std::uint8_t decoder_delay = 2;
  std::uint8_t out_num_channels = 1;
  bool concat_enable = true;
  bool io_pin_pull_down_enable = true;
  bool io_test_pin_pull_down_enable = false;
  DvsCoreFactoryConfig dvs;
};

}  // namespace tarsk2::configuration

// The language requires this specialisation to be declared before any use that would instantiate
// MetaHolder for the record, which is why it stands in the same header.
template <>
struct ruvex::MetaHolder<tarsk2::configuration::ReadoutConfig> {
  using T = tarsk2::configuration::ReadoutConfig;
  static constexpr auto members = std::make_tuple(
      member("threshold", &T::threshold), member("low_pass_filter_disable", &T::low_pass_filter_disable),
      member("low_pass_filter_32_not_16", &T::low_pass_filter_32_not_16),
      member("input_address_interpretation", &T::input_address_interpretation),
      member("bypass_enable", &T::bypass_enable), member("p2s_input_selection", &T::p2s_input_selection));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2::configuration::TimingControlSRAM> {
  using T = tarsk2::configuration::TimingControlSRAM;
  static constexpr auto members =
      std::make_tuple(member("clock_pulse", &T::clock_pulse), member("clock_setup", &T::clock_setup),
                      member("macro_read", &T::macro_read));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2::configuration::CnnLayerFactoryConfig> {
  using T = tarsk2::configuration::CnnLayerFactoryConfig;
  // The last three entries are records themselves; code that descends into them relies on the
  // MetaHolder of TimingControlSRAM above.
  static constexpr auto members =
      std::make_tuple(member("enable_kernel_skip_memory_cell", &T::enable_kernel_skip_memory_cell),
                      member("enable_leak_skip_memory_cell", &T::enable_leak_skip_memory_cell),
                      member("enable_neuron_skip_memory_defect", &T::enable_neuron_skip_memory_defect),
                      member("kernel", &T::kernel), member("leak", &T::leak), member("neuron", &T::neuron));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2::configuration::NeuronConfig> {
  using T = tarsk2::configuration::NeuronConfig;
  static constexpr auto members =
      std::make_tuple(member("clock_delay", &T::clock_delay), member("reset_delay", &T::reset_delay));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2::configuration::DvsCoreFactoryConfig> {
  using T = tarsk2::configuration::DvsCoreFactoryConfig;
  static constexpr auto members =
      std::make_tuple(member("sensor_config_timing", &T::sensor_config_timing),
                      member("current_control_p3", &T::current_control_p3),
                      member("current_control_p4", &T::current_control_p4),
                      member("current_control_p5", &T::current_control_p5),
                      member("current_control_p6", &T::current_control_p6),
                      member("current_control_p7", &T::current_control_p7),
                      member("current_out1", &T::current_out1), member("current_out2", &T::current_out2),
                      member("current_out3", &T::current_out3), member("current_out4", &T::current_out4));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2::configuration::FactoryConfig> {
  using T = tarsk2::configuration::FactoryConfig;
  // Nested records and arrays are listed as single members here, and their own fields come from
  // the holders above. A field left out of this tuple would still compile but stay unknown to code
  // that walks it.
  static constexpr auto members = std::make_tuple(
      member("cnn_layers", &T::cnn_layers), member("neurons", &T::neurons),
      member("out_data_request_delay", &T::out_data_request_delay),
      member("monitor_input_enable", &T::monitor_input_enable),
      member("s2p_monitor_enable", &T::s2p_monitor_enable),
      member("delay_handshake_to_decoder", &T::delay_handshake_to_decoder),
      member("decoder_delay", &T::decoder_delay), member("out_num_channels", &T::out_num_channels),
      member("concat_enable", &T::concat_enable),
      member("io_pin_pull_down_enable", &T::io_pin_pull_down_enable),
      member("io_test_pin_pull_down_enable", &T::io_test_pin_pull_down_enable), member("dvs", &T::dvs));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
