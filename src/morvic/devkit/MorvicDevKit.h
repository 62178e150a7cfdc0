#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "chipkit/Fx3Board.h"
#include "device/DeviceDiscovererInterface.h"
#include "device/DeviceInfo.h"
#include "graph/nodes/BasicSourceNode.h"
#include "morvic/MorvicModel.h"
#include "morvic/devkit/PlexaModule.h"
#include "plexa/Ina226.h"
#include "plexa/ModuleEvents.h"
#include "plexa/PacketQueue.h"
#include "ruvex/BoxedPtr.h"
#include "ruvex/Meta.h"
#include "tarsk/devkit/ChipModules.h"

namespace morvicDevKit {

inline constexpr const char* MORVIC_BOARD_NAME = "MorvicDevKit";

using Measurement = plexa::modules::events::Measurement;

// The FX3 board that carries one morvic chip, with INA226 power monitors on
// the supply rails of the chip's RAM, logic and I/O. Built running: the chip
// brought up, its sensor's pixels killed, the monitors configured and the
// reader/writer streaming.
class MorvicDevKit {
 public:
  explicit MorvicDevKit(const device::DeviceInfo& info);
  MorvicDevKit(const MorvicDevKit&) = delete;
  MorvicDevKit& operator=(const MorvicDevKit&) = delete;
  // Stops the stream before any member goes, so that no packet reaches a
  // queue that is being destroyed.
  ~MorvicDevKit();

  morvic::MorvicModel& getModel() { return chip.model; }
  ruvex::BoxedPtr getModelSinkNode() { return chip.modelSinkNode(); }
  graph::nodes::BasicSourceNode<morvic::event::OutputEvent>& getModelSourceNode() {
    return chip.model.getSourceNode();
  }
  plexa::PlexaReaderWriter& getReaderWriter() { return stream.readerWriter(); }
  // Refused, naming the board, once it has gone or its model thread ended
  // on an error.
  void startReaderWriter();
  void stopReaderWriter() { stream.readerWriter().stop(); }
  // One exchange with the FPGA on the caller's thread; refused while the
  // reader/writer thread runs, and named as startReaderWriter is.
  void readWrite();

  // Each asks its monitor for one reading; readMeasurements collects it.
  void measureRamVoltage();
  void measureRamCurrent();
  void measureRamPower();
  void measureLogicVoltage();
  void measureLogicCurrent();
  void measureLogicPower();
  void measureIoVoltage();
  void measureIoCurrent();
  void measureIoPower();
  // The readings that arrived since the last call, the RAM monitor's first,
  // then the logic and the I/O monitor's; returns at once.
  std::vector<Measurement> readMeasurements();

  PlexaModule& getIoModule() { return chip.module; }
  plexa::modules::cluster::Cluster& getCluster() { return chip.cluster; }
  plexa::modules::atismodule::AtisModule& getAtisModule() { return chip.atisModule; }

 private:
  struct Monitor;
  void init();
  void killAllPixels();
  void monitorInit(plexa::monitor::ina226::Ina226& monitor);
  void measure(std::size_t monitor, void (plexa::monitor::ina226::Ina226::*request)());
  void assertAlive() const;

  chipkit::Fx3Stream stream;
  // The packets of the cluster and the ATIS module.
  plexa::PacketQueue peripheralQueue;
  tarskDevKit::ChipModules<PlexaModule, morvic::MorvicModel> chip;
  // RAM, logic, I/O.
  std::array<plexa::monitor::ina226::Ina226, 3> monitors;
};

// Converts one monitor's readings into measurements of its channel: bus
// voltages, currents and powers; register and shunt-voltage readings are
// dropped.
void decodeMonitorData(std::uint8_t channel, const std::vector<plexa::monitor::ina226::OutputEvent>& values,
                       std::vector<Measurement>& out);

// Lists every FX3 board of product 0x5BC1 as a morvic dev kit; the board is
// not asked for its daughter board.
class MorvicDiscoverer : public device::DeviceDiscovererInterface {
 public:
  std::vector<device::DeviceInfo> getDevices() const override;
};

}  // namespace morvicDevKit

template <>
struct ruvex::MetaFunctionHolder<morvicDevKit::MorvicDevKit> {
  using K = morvicDevKit::MorvicDevKit;
  static constexpr auto memberFuncs = std::make_tuple(
      method("get_model", &K::getModel), method("getModelSinkNode", &K::getModelSinkNode),
      method("getModelSourceNode", &K::getModelSourceNode), method("getReaderWriter", &K::getReaderWriter),
      method("startReaderWriter", &K::startReaderWriter), method("stopReaderWriter", &K::stopReaderWriter),
      method("readWrite", &K::readWrite), method("measureRamVoltage", &K::measureRamVoltage),
      method("measureRamCurrent", &K::measureRamCurrent), method("measureRamPower", &K::measureRamPower),
      method("measureLogicVoltage", &K::measureLogicVoltage),
      method("measureLogicCurrent", &K::measureLogicCurrent),
      method("measureLogicPower", &K::measureLogicPower), method("measureIoVoltage", &K::measureIoVoltage),
      method("measureIoCurrent", &K::measureIoCurrent), method("measureIoPower", &K::measureIoPower),
      method("readMeasurements", &K::readMeasurements), method("get_io_module", &K::getIoModule),
      method("getCluster", &K::getCluster), method("getAtisModule", &K::getAtisModule));
};
