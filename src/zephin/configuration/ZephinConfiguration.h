#pragma once

// The configuration of a zephin chip as a whole: its run mode, global
// switches, and its three stages with the debug settings. Neuron counts are
// the dimensions of the weight matrices, never the lengths of neuron lists.

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>

#include "ruvex/Meta.h"
#include "zephin/OperationMode.h"
#include "zephin/configuration/DebugConfig.h"
#include "zephin/configuration/InputConfig.h"
#include "zephin/configuration/ReadoutConfig.h"
#include "zephin/configuration/ReservoirConfig.h"

namespace zephin::configuration {

struct ZephinConfiguration {
  OperationMode operation_mode = OperationMode::Manual;
  // Enables the second synaptic current ("Isyn2").
  bool synapse2_enable = false;
  // Configuring then also clears the neuron-state memories.
  bool clear_network_state = false;
  std::uint16_t time_resolution_wrap = 0;
  InputConfig input;
  ReservoirConfig reservoir;
  ReadoutConfig readout;
  DebugConfig debug;
  friend bool operator==(const ZephinConfiguration&, const ZephinConfiguration&) = default;
};

// Runs every check and writes one line per violation; true when all passed.
bool validate(const ZephinConfiguration& config, std::ostream& out);

}  // namespace zephin::configuration

namespace zephin {

// (valid, report); the report is empty exactly when the configuration is valid.
std::tuple<bool, std::string> validateConfiguration(const configuration::ZephinConfiguration& config);

}  // namespace zephin

template <>
struct ruvex::MetaHolder<zephin::configuration::ZephinConfiguration> {
  using T = zephin::configuration::ZephinConfiguration;
  static constexpr auto members = std::make_tuple(
      member("operation_mode", &T::operation_mode), member("synapse2_enable", &T::synapse2_enable),
      member("clear_network_state", &T::clear_network_state),
      member("time_resolution_wrap", &T::time_resolution_wrap), member("input", &T::input),
      member("reservoir", &T::reservoir), member("readout", &T::readout), member("debug", &T::debug));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
