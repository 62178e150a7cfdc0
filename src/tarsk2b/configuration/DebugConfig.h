/*
 * Groups the debug settings into one small struct per part of the chip, collected in a single
 * top-level struct whose defaults pass validation. Each struct has a reflection table after the
 * namespace that pairs a text name with a member pointer. The top-level table and the hand-written
 * equality both list members explicitly, so a new field has to be added to them by hand. The
 * validators return true for acceptable settings and write what is wrong to the given stream.
 */
#pragma once

// The test features of a tarsk2b chip: scan chains, sensor test and start-up
// switches, the BIST read timing of each CNN layer's memories and the pixel
// filter's monitor.

#include <array>
#include <cstdint>
#include <ostream>

#include "ruvex/Meta.h"

namespace tarsk2b::configuration {

// Has its own reflection table below, although the table of the enclosing configuration does not
// list it.
struct DvsFilterDebugConfig {
  bool monitorEnable = false;
  // Must stay within 0 to 15.
  std::uint8_t monitorTag = 10;
  friend bool operator==(const DvsFilterDebugConfig&, const DvsFilterDebugConfig&) = default;
};

struct DvsDebugConfig {
  bool scanChainEnable = false;
  bool testEnable = false;
  bool sensorEnableStartup1 = true;
  bool sensorEnableStartup2 = false;
  bool sensorPulse = true;
  bool sensorSelPulse = false;
  // The one field here with a limit: 0 to 15.
  std::uint8_t digSensorTest = 0;
  friend bool operator==(const DvsDebugConfig&, const DvsDebugConfig&) = default;
};

// Booleans only, which is why no validate overload exists for it.
struct IIDebugConfig {
  bool inInterfaceScanChainEnable = false;
  bool routerScanChainEnable = false;
  friend bool operator==(const IIDebugConfig&, const IIDebugConfig&) = default;
};

// One instance per CNN layer. The four scan switches are free, while the three BIST timings must
// each lie in 0 to 3.
struct CnnLayerDebugConfig {
  bool kernelScanEn = false;
  bool decoderScanEn = false;
  bool leakScanEn = false;
  bool neuronScanEn = false;
  std::uint8_t kernelBistReadTiming = 1;
  std::uint8_t leakBistReadTiming = 1;
  std::uint8_t neuronBistReadTiming = 1;
  friend bool operator==(const CnnLayerDebugConfig&, const CnnLayerDebugConfig&) = default;
};

struct ReadoutDebugConfig {
  bool readoutScanEn = false;
  friend bool operator==(const ReadoutDebugConfig&, const ReadoutDebugConfig&) = default;
};

struct DebugConfig {
  DvsDebugConfig dvs;
  IIDebugConfig inputInterface;
  // The index is the CNN layer number, 0 to 8, and is the number that validation prints.
  std::array<CnnLayerDebugConfig, 9> cnnLayersConfig;
  ReadoutDebugConfig readout;
  // Not reflected: no JSON key, binary field, Python property or remote
  // member reaches it, so every configuration sent to a chip carries the
  // filter monitor off with tag 10. It takes no part in equality either.
  DvsFilterDebugConfig filter;
};

// Not defaulted like the comparisons of the nested structs, because a defaulted one would also
// compare the filter.
bool operator==(const DebugConfig& a, const DebugConfig& b);

bool validate(const DvsFilterDebugConfig& config, std::ostream& out);
bool validate(const DvsDebugConfig& config, std::ostream& out);
bool validate(const CnnLayerDebugConfig& config, std::ostream& out);
// Runs the other three overloads, the layer one once per layer, and reports problems from them
// together instead of stopping at the first.
bool validate(const DebugConfig& config, std::ostream& out);

}  // namespace tarsk2b::configuration

// The specialisation has to follow the complete struct, since it takes pointers to its members.
// The strings are independent of the C++ identifiers: renaming a field leaves its reflected name
// as it was until the string is changed too.
template <>
struct ruvex::MetaHolder<tarsk2b::configuration::DvsFilterDebugConfig> {
  using T = tarsk2b::configuration::DvsFilterDebugConfig;
  // The filter's check still covers monitorTag when it is set directly from C++.
  static constexpr auto members =
      std::make_tuple(member("monitorEnable", &T::monitorEnable), member("monitorTag", &T::monitorTag));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::DvsDebugConfig> {
  using T = tarsk2b::configuration::DvsDebugConfig;
  static constexpr auto members = std::make_tuple(
      member("scanChainEnable", &T::scanChainEnable), member("testEnable", &T::testEnable),
      member("sensorEnableStartup1", &T::sensorEnableStartup1),
      member("sensorEnableStartup2", &T::sensorEnableStartup2), member("sensorPulse", &T::sensorPulse),
      member("sensorSelPulse", &T::sensorSelPulse), member("digSensorTest", &T::digSensorTest));
  // Lists the default constructor alone, so reflected creation starts from the member initialisers
  // above.
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::IIDebugConfig> {
  using T = tarsk2b::configuration::IIDebugConfig;
  static constexpr auto members =
      std::make_tuple(member("inInterfaceScanChainEnable", &T::inInterfaceScanChainEnable),
                      member("routerScanChainEnable", &T::routerScanChainEnable));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::CnnLayerDebugConfig> {
  using T = tarsk2b::configuration::CnnLayerDebugConfig;
  // Scan switches come first and timings last, the same order as in the struct.
  static constexpr auto members =
      std::make_tuple(member("kernelScanEn", &T::kernelScanEn), member("decoderScanEn", &T::decoderScanEn),
                      member("leakScanEn", &T::leakScanEn), member("neuronScanEn", &T::neuronScanEn),
                      member("kernelBistReadTiming", &T::kernelBistReadTiming),
                      member("leakBistReadTiming", &T::leakBistReadTiming),
                      member("neuronBistReadTiming", &T::neuronBistReadTiming));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::ReadoutDebugConfig> {
  using T = tarsk2b::configuration::ReadoutDebugConfig;
  static constexpr auto members = std::make_tuple(member("readoutScanEn", &T::readoutScanEn));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};

template <>
struct ruvex::MetaHolder<tarsk2b::configuration::DebugConfig> {
  using T = tarsk2b::configuration::DebugConfig;
  // A member missing from this tuple compiles without complaint but stays invisible to reflection,
  // which is how the filter is kept out.
  static constexpr auto members =
      std::make_tuple(member("dvs", &T::dvs), member("inputInterface", &T::inputInterface),
                      member("cnnLayersConfig", &T::cnnLayersConfig), member("readout", &T::readout));
  static constexpr auto constructors = std::tuple<Constructor<>>{};
  using bases = BaseClasses<>;
};
