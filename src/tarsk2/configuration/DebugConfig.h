/*
 * Groups the debug switches of the chip's blocks into plain records and reflects each of them to
 * ruvex. DebugConfig nests one record for the sensor, one for the input interface, one per CNN
 * layer and one for the readout. Comparison is defaulted at each level, so a difference in a
 * single nested switch makes two whole configurations unequal. Struct and members tuple are kept
 * in step by hand: a field added only to the struct takes part in comparison but stays invisible
 * to reflection.
 */
#pragma once

// Debug settings of a tarsk2 chip: the twin family's records without the
// pixel filter's and without the sensor pulse and digital test settings.

#include <array>
#include <cstdint>

#include "ruvex/Meta.h"

namespace tarsk2::configuration {

struct DvsDebugConfig {
  bool scan_chain_enable = false;
  bool test_enable = false;
  // The only switch in these records that starts on, so a default DebugConfig is not all false.
  bool sensorEnableStartup1 = true;
  bool sensorEnableStartup2 = false;
  friend bool operator==(const DvsDebugConfig&, const DvsDebugConfig&) = default;
};

struct IIDebugConfig {
  bool in_interface_scan_chain_enable = false;
  bool router_scan_chain_enable = false;
  friend bool operator==(const IIDebugConfig&, const IIDebugConfig&) = default;
};

struct CnnLayerDebugConfig {
  bool kernel_scan_en = false;
  bool decoder_scan_en = false;
  bool leak_scan_en = false;
  bool neuron_scan_en = false;
  // The three timings start at 1, not 0. Clearing the record bytewise would lose that; assigning a
  // fresh CnnLayerDebugConfig{} keeps it.
  std::uint8_t kernel_bist_read_timing = 1;
  std::uint8_t leak_bist_read_timing = 1;
  std::uint8_t neuron_bist_read_timing = 1;
  friend bool operator==(const CnnLayerDebugConfig&, const CnnLayerDebugConfig&) = default;
};

struct ReadoutDebugConfig {
  bool readout_scan_en = false;
  friend bool operator==(const ReadoutDebugConfig&, const ReadoutDebugConfig&) = default;
};

struct DebugConfig {
  DvsDebugConfig dvs;
  IIDebugConfig input_interface;
  // Indexed by layer number, 0 to 8. No initializer is needed, since each element applies its own
  // member defaults, including the timings of 1.
  std::array<CnnLayerDebugConfig, 9> cnn_layers_config;
  ReadoutDebugConfig readout;
  friend bool operator==(const DebugConfig&, const DebugConfig&) = default;
};

}  // namespace tarsk2::configuration

template <>
struct ruvex::MetaHolder<tarsk2::configuration::DvsDebugConfig> {
  using T = tarsk2::configuration::DvsDebugConfig;
  // The two startup switches are reflected in camel case, unlike their neighbours. The strings are
  // what generic code sees, so renaming one changes the reflected name even if the C++ field stays
  // the same.
  static constexpr auto members = std::make_tuple(member("scan_chain_enable", &T::scan_chain_enable),
                                                  member("test_enable", &T::test_enable),
                                                  member("sensorEnableStartup1", &T::sensorEnableStartup1),
                                                  member("sensorEnableStartup2", &T::sensorEnableStartup2));
  // Only default construction is reflected, so generic code starts from the defaults above and
  // then sets members.
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2::configuration::IIDebugConfig> {
  using T = tarsk2::configuration::IIDebugConfig;
  static constexpr auto members =
      std::make_tuple(member("in_interface_scan_chain_enable", &T::in_interface_scan_chain_enable),
                      member("router_scan_chain_enable", &T::router_scan_chain_enable));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2::configuration::CnnLayerDebugConfig> {
  using T = tarsk2::configuration::CnnLayerDebugConfig;
  static constexpr auto members = std::make_tuple(
      member("kernel_scan_en", &T::kernel_scan_en), member("decoder_scan_en", &T::decoder_scan_en),
      member("leak_scan_en", &T::leak_scan_en), member("neuron_scan_en", &T::neuron_scan_en),
      member("kernel_bist_read_timing", &T::kernel_bist_read_timing),
      member("leak_bist_read_timing", &T::leak_bist_read_timing),
      member("neuron_bist_read_timing", &T::neuron_bist_read_timing));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2::configuration::ReadoutDebugConfig> {
  using T = tarsk2::configuration::ReadoutDebugConfig;
  // A single field still needs make_tuple, so that members is a tuple here as in the other
  // holders.
  static constexpr auto members = std::make_tuple(member("readout_scan_en", &T::readout_scan_en));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2::configuration::DebugConfig> {
  using T = tarsk2::configuration::DebugConfig;
  // The nested records are listed as whole members; their own fields come from the holders above,
  // which therefore have to exist for each of these types.
  static constexpr auto members =
      std::make_tuple(member("dvs", &T::dvs), member("input_interface", &T::input_interface),
                      member("cnn_layers_config", &T::cnn_layers_config), member("readout", &T::readout));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
