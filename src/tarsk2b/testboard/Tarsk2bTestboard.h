#pragma once

#include <cstdint>
#include <vector>

#include "chipkit/Fx3Board.h"
#include "device/DeviceInfo.h"
#include "plexa/Dac7678.h"
#include "plexa/I2cMaster.h"
#include "plexa/PlexaReaderWriter.h"
#include "plexa/StopWatch.h"
#include "ruvex/BoxedPtr.h"
#include "ruvex/Meta.h"
#include "tarsk2b/Tarsk2bModel.h"
#include "tarsk2b/testboard/PlexaModule.h"

namespace tarsk2bTestboard {

inline constexpr const char* TARSK2B_TESTBOARD_NAME = "Tarsk2bTestboard";

// An opened tarsk2b test board: the FX3 board's transport stack, module 2 with
// the chip model over it, the supply DAC behind the I2C master (module 1) and
// the stop watch (module 3). Built powered up and streaming.
class Tarsk2bTestboard {
 public:
  static constexpr auto ChipSetId = chipkit::ChipSetId::Tarsk2b;
  static constexpr int I2cMasterModuleId = 1;
  static constexpr int DacI2cAddress = 0x48;

  explicit Tarsk2bTestboard(const device::DeviceInfo& info);
  Tarsk2bTestboard(const Tarsk2bTestboard&) = delete;
  Tarsk2bTestboard& operator=(const Tarsk2bTestboard&) = delete;
  // Stops the reader/writer before any member goes, so that no thread
  // touches a destroyed one.
  ~Tarsk2bTestboard();

  tarsk2b::Tarsk2bModel& getModel() { return model; }
  ruvex::BoxedPtr getModelSinkNode();
  graph::nodes::BasicSourceNode<tarsk2b::event::OutputEvent>& getModelSourceNode() {
    return model.getSourceNode();
  }
  plexa::PlexaReaderWriter& getReaderWriter() { return stream.readerWriter(); }
  void startReaderWriter();
  void stopReaderWriter();
  void readWrite();
  PlexaModule& getIoModule() { return chipModule; }
  plexa::timestamp::StopWatch& getStopWatch() { return stopWatch; }
  plexa::dac::dac7678::Dac7678& getDac() { return dac; }

  void setVddIo(double volts);
  void setVddRam(double volts);
  void setVddLogic(double volts);
  void setVddPixelDigital(double volts);
  void setVddPixelAnalog(double volts);

 private:
  void setRail(const chipkit::SupplyRail& rail, double volts);
  void powerUp();
  void installRoutes();
  // Raises once the board has gone or the model thread ended on an error,
  // with that error: such a board must not look alive to its callers.
  void assertAlive() const;

  chipkit::Fx3Stream stream;
  PlexaModule chipModule;
  tarsk2b::Tarsk2bModel model;
  plexa::modules::i2c::I2cMaster i2cMaster;
  plexa::dac::dac7678::Dac7678 dac;
  plexa::timestamp::StopWatch stopWatch;
};

// Lists the attached test boards that can be opened: FX3 boards of the test
// board's product whose daughter board carries a tarsk2b chip.
class Tarsk2bTestboardDiscoverer : public chipkit::ChipSetDiscoverer {
 public:
  Tarsk2bTestboardDiscoverer() : ChipSetDiscoverer(Tarsk2bTestboard::ChipSetId, TARSK2B_TESTBOARD_NAME) {}
};

}  // namespace tarsk2bTestboard

template <>
struct ruvex::MetaFunctionHolder<tarsk2bTestboard::Tarsk2bTestboard> {
  using B = tarsk2bTestboard::Tarsk2bTestboard;
  static constexpr auto memberFuncs = std::make_tuple(
      method("getModel", &B::getModel), method("getModelSinkNode", &B::getModelSinkNode),
      method("getModelSourceNode", &B::getModelSourceNode), method("getReaderWriter", &B::getReaderWriter),
      method("startReaderWriter", &B::startReaderWriter), method("stopReaderWriter", &B::stopReaderWriter),
      method("readWrite", &B::readWrite), method("getIoModule", &B::getIoModule),
      method("getStopWatch", &B::getStopWatch), method("getDac", &B::getDac),
      method("setVddIo", &B::setVddIo, parameters("volts")),
      method("setVddRam", &B::setVddRam, parameters("volts")),
      method("setVddLogic", &B::setVddLogic, parameters("volts")),
      method("setVddPixelDigital", &B::setVddPixelDigital, parameters("volts")),
      method("setVddPixelAnalog", &B::setVddPixelAnalog, parameters("volts")));
};
