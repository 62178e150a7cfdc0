/*
 * Describes the factory settings as nested plain structs whose member initialisers form a complete
 * default configuration within the limits that validation applies. Per-layer and per-neuron
 * settings sit in fixed arrays, so an index is the layer or neuron number. Equality is defaulted
 * throughout and compares each field, including the nested arrays. Separate reflection tables at
 * the end pair the field names with member pointers and must be extended along with the structs.
 */
#pragma once

// The factory settings of a tarsk2b chip: SRAM timings and defect switches of
// each CNN layer's memories, the readout neurons' delays, the input
// interface's delays and pins, the sensor's currents and the pixel filter's
// memory timing.

#include <array>
#include <cstdint>
#include <ostream>

#include "ruvex/Meta.h"

namespace tarsk2b::configuration {

// An aggregate that the layer settings fill by position, so reordering these fields would silently
// change the meaning of initialisers such as {32, 16, 1}. Allowed values are 0 to 63 for the two
// clock fields and 0 to 3 for macroRead.
struct TimingControlSRAM {
  std::uint8_t clockPulse = 0;
  std::uint8_t clockSetup = 0;
  std::uint8_t macroRead = 0;
  friend bool operator==(const TimingControlSRAM&, const TimingControlSRAM&) = default;
};

// The three memories differ in their default timings, so a TimingControlSRAM left at its own zeros
// is not the same as a layer's default.
struct CnnLayerFactoryConfig {
  bool enableKernelSkipMemoryCell = false;
  bool enableLeakSkipMemoryCell = false;
  bool enableNeuronSkipMemoryDefect = false;
  // By position: clockPulse 32, clockSetup 16, macroRead 1.
  TimingControlSRAM kernel{32, 16, 1};
  // Pulse and setup are the other way round from the kernel memory: 16 and 32.
  TimingControlSRAM leak{16, 32, 1};
  // A setup of 0 is within the limits, not a sign of a missing value.
  TimingControlSRAM neuron{16, 0, 1};
  friend bool operator==(const CnnLayerFactoryConfig&, const CnnLayerFactoryConfig&) = default;
};

// Both delays must lie in 0 to 7.
struct NeuronConfig {
  std::uint8_t clockDelay = 4;
  // The default is already the largest value allowed.
  std::uint8_t resetDelay = 7;
  friend bool operator==(const NeuronConfig&, const NeuronConfig&) = default;
};

struct DvsCoreFactoryConfig {
  std::uint8_t sensorConfigTiming = 0;
  // The five current controls must each lie in 0 to 15.
  std::uint8_t currentControlP3 = 3;
  std::uint8_t currentControlP4 = 8;
  std::uint8_t currentControlP5 = 11;
  std::uint8_t currentControlP6 = 2;
  std::uint8_t currentControlP7 = 2;
  // The four current outputs have a wider range than the controls, 0 to 63, so 60 is valid here
  // but would be rejected for a control.
  std::uint8_t currentOut1 = 0;
  std::uint8_t currentOut2 = 60;
  std::uint8_t currentOut3 = 60;
  std::uint8_t currentOut4 = 60;
  friend bool operator==(const DvsCoreFactoryConfig&, const DvsCoreFactoryConfig&) = default;
};

struct DvsFilterFactoryConfig {
  std::uint8_t clkPulseTiming = 16;
  // Limited to 0 to 3, while the pulse and setup timings may go up to 63.
  std::uint8_t readDataReadyTiming = 1;
  std::uint8_t clkSetupTiming = 16;
  bool filterClkEnable = false;
  friend bool operator==(const DvsFilterFactoryConfig&, const DvsFilterFactoryConfig&) = default;
};

struct FactoryConfig {
  // Indexed by CNN layer number, 0 to 8.
  std::array<CnnLayerFactoryConfig, 9> cnnLayers;
  // The sixteen readout neurons, reported by index as "Readout neuron [k]" when a delay is out of
  // range.
  std::array<NeuronConfig, 16> neurons;
  std::uint8_t outDataRequestDelay = 16;
  bool monitorInputEnable = false;
  bool s2pMonitorEnable = false;
  // Must lie in 0 to 7, as must decoderDelay.
  std::uint8_t delayHandshakeToDecoder = 6;
  std::uint8_t decoderDelay = 2;
  // Ranges from 1 to 3, so the default is the minimum and 0 is rejected.
  std::uint8_t outNumChannels = 1;
  bool concatEnable = true;
  bool ioPinPullDownEnable = true;
  bool ioTestPinPullDownEnable = false;
  DvsCoreFactoryConfig dvs;
  DvsFilterFactoryConfig filter;
  // Covers the filter as well, unlike the equality of the debug configuration, which leaves its
  // filter out.
  friend bool operator==(const FactoryConfig&, const FactoryConfig&) = default;
};

// Stops at the first timing out of range, so a single call may not list each problem.
bool validate(const TimingControlSRAM& timing, std::ostream& out);
bool validate(const CnnLayerFactoryConfig& config, std::ostream& out);
bool validate(const NeuronConfig& neuron, std::ostream& out);
bool validate(const DvsCoreFactoryConfig& config, std::ostream& out);
bool validate(const DvsFilterFactoryConfig& config, std::ostream& out);
// The entry point for the whole structure; it reaches the other overloads through the nested
// fields and continues after a failure.
bool validate(const FactoryConfig& config, std::ostream& out);

}  // namespace tarsk2b::configuration

// Reflection goes by these entries and not by the declaration, so a field added to the struct must
// be added here as well.
template <>
struct ruvex::MetaHolder<tarsk2b::configuration::TimingControlSRAM> {
  using T = tarsk2b::configuration::TimingControlSRAM;
  static constexpr auto members =
      std::make_tuple(member("clockPulse", &T::clockPulse), member("clockSetup", &T::clockSetup),
                      member("macroRead", &T::macroRead));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::CnnLayerFactoryConfig> {
  using T = tarsk2b::configuration::CnnLayerFactoryConfig;
  // The nested timings are listed as whole members; their own fields come from the
  // TimingControlSRAM table.
  static constexpr auto members =
      std::make_tuple(member("enableKernelSkipMemoryCell", &T::enableKernelSkipMemoryCell),
                      member("enableLeakSkipMemoryCell", &T::enableLeakSkipMemoryCell),
                      member("enableNeuronSkipMemoryDefect", &T::enableNeuronSkipMemoryDefect),
                      member("kernel", &T::kernel), member("leak", &T::leak), member("neuron", &T::neuron));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::NeuronConfig> {
  using T = tarsk2b::configuration::NeuronConfig;
  static constexpr auto members =
      std::make_tuple(member("clockDelay", &T::clockDelay), member("resetDelay", &T::resetDelay));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::DvsCoreFactoryConfig> {
  using T = tarsk2b::configuration::DvsCoreFactoryConfig;
  static constexpr auto members = std::make_tuple(
      member("sensorConfigTiming", &T::sensorConfigTiming), member("currentControlP3", &T::currentControlP3),
      member("currentControlP4", &T::currentControlP4), member("currentControlP5", &T::currentControlP5),
      member("currentControlP6", &T::currentControlP6), member("currentControlP7", &T::currentControlP7),
      member("currentOut1", &T::currentOut1), member("currentOut2", &T::currentOut2),
      member("currentOut3", &T::currentOut3), member("currentOut4", &T::currentOut4));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::DvsFilterFactoryConfig> {
  using T = tarsk2b::configuration::DvsFilterFactoryConfig;
  static constexpr auto members = std::make_tuple(
      member("clkPulseTiming", &T::clkPulseTiming), member("readDataReadyTiming", &T::readDataReadyTiming),
      member("clkSetupTiming", &T::clkSetupTiming), member("filterClkEnable", &T::filterClkEnable));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::FactoryConfig> {
  using T = tarsk2b::configuration::FactoryConfig;
  // Arrays and nested structs appear here as single entries, each element type having its own
  // table above.
  static constexpr auto members = std::make_tuple(
      member("cnnLayers", &T::cnnLayers), member("neurons", &T::neurons),
      member("outDataRequestDelay", &T::outDataRequestDelay),
      member("monitorInputEnable", &T::monitorInputEnable), member("s2pMonitorEnable", &T::s2pMonitorEnable),
      member("delayHandshakeToDecoder", &T::delayHandshakeToDecoder),
      member("decoderDelay", &T::decoderDelay), member("outNumChannels", &T::outNumChannels),
      member("concatEnable", &T::concatEnable), member("ioPinPullDownEnable", &T::ioPinPullDownEnable),
      member("ioTestPinPullDownEnable", &T::ioTestPinPullDownEnable), member("dvs", &T::dvs),
      member("filter", &T::filter));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
