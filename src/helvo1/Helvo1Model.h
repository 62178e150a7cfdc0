#pragma once

// The opened helvo1 dev kit: opens the board through its wrapper, owns the
// two FPGA stimulus generators, keeps the configuration it applied last and
// writes only what differs from it, updates biases one by one, and turns the
// spike packets of the board into event batches on its source node. It has
// no thread of its own: events arrive on the library's acquisition thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "device/DeviceDiscovererInterface.h"
#include "device/DeviceInfo.h"
#include "graph/nodes/BasicSourceNode.h"
#include "helvo1/Helvo1Configuration.h"
#include "helvo1/Helvo1Events.h"
#include "helvo1/Helvo1FpgaSpikeGen.h"
#include "helvo1/Helvo1Interface.h"
#include "helvo1/Helvo1PoissonGen.h"
#include "ruvex/Meta.h"

namespace helvo1 {

inline constexpr const char* HELVO1_BOARD_NAME = "Helvo1DevKit";

// Twice the bias id of a name: its bias address on core 0.
std::uint8_t paramNameToId(std::string name);

class Helvo1Model {
 public:
  // Opens the first helvo1 board the library can claim.
  explicit Helvo1Model(const device::DeviceInfo& info);
  // Opens over a ready board interface, which the model takes over.
  explicit Helvo1Model(std::unique_ptr<Helvo1Interface> board);
  ~Helvo1Model() = default;
  Helvo1Model(const Helvo1Model&) = delete;
  Helvo1Model& operator=(const Helvo1Model&) = delete;

  // The libcaer device id the next model opened from a description takes.
  static std::uint8_t deviceId;

  Helvo1Configuration getConfiguration() const noexcept { return configuration; }
  void applyConfiguration(const Helvo1Configuration& config);
  void applyConfigurationByChip(const Helvo1Configuration& config, std::uint8_t chipId);
  void applyConfigurationByCore(const Helvo1Configuration& config, std::uint8_t chipId, std::uint8_t coreId);
  void updateSingleParameter(Helvo1Parameter& parameter, std::uint8_t chipId, std::uint8_t coreId);
  void updateParameterGroup(Helvo1ParameterGroup& group, std::uint8_t chipId, std::uint8_t coreId);

  graph::nodes::BasicSourceNode<Helvo1Event>& getSourceNode() { return sourceNode; }
  Helvo1Interface& getHelvo1Api() { return *board; }
  Helvo1PoissonGen& getPoissonGen() { return poissonGen; }
  Helvo1FpgaSpikeGen& getFpgaSpikeGen() { return spikeGen; }

  // The data-arrival callback given to the library: the model's dataCallback.
  static void callbackDispatcher(void* model);
  // Fetches one packet container and writes its events as one batch.
  void dataCallback();

 private:
  void open();

  // Destroyed in reverse: the generators stop, the board closes (which ends
  // the acquisition thread), and only then does the source node go.
  Helvo1Configuration configuration;
  graph::nodes::BasicSourceNode<Helvo1Event> sourceNode;
  std::unique_ptr<Helvo1Interface> board;
  Helvo1PoissonGen poissonGen;
  Helvo1FpgaSpikeGen spikeGen;
};

// Lists the attached helvo1 boards for the device registry.
class Helvo1Discoverer : public device::DeviceDiscovererInterface {
 public:
  std::vector<device::DeviceInfo> getDevices() const override;
};

}  // namespace helvo1

template <>
struct ruvex::MetaFunctionHolder<helvo1::Helvo1Model> {
  using T = helvo1::Helvo1Model;
  static constexpr auto memberFuncs = std::make_tuple(
      method("getConfiguration", &T::getConfiguration),
      method("applyConfiguration", &T::applyConfiguration, parameters("config")),
      method("applyConfigurationByChip", &T::applyConfigurationByChip, parameters("config", "chip_id")),
      method("applyConfigurationByCore", &T::applyConfigurationByCore,
             parameters("config", "chip_id", "core_id")),
      method("updateSingleParameter", &T::updateSingleParameter,
             parameters("parameter", "chip_id", "core_id")),
      method("updateParameterGroup", &T::updateParameterGroup, parameters("group", "chip_id", "core_id")),
      method("getSourceNode", &T::getSourceNode), method("getHelvo1Api", &T::getHelvo1Api),
      method("getPoissonGen", &T::getPoissonGen), method("getFpgaSpikeGen", &T::getFpgaSpikeGen));
};
