#pragma once

#include "chipkit/Fx3Board.h"
#include "device/DeviceInfo.h"
#include "dvs128/Dvs128Model.h"
#include "dvs128/testboard/PlexaModule.h"
#include "plexa/PlexaReaderWriter.h"
#include "plexa/StopWatch.h"
#include "ruvex/BoxedPtr.h"
#include "ruvex/Meta.h"

namespace dvs128Testboard {

inline constexpr const char* DVS128_TEST_BOARD_NAME = "Dvs128Testboard";

// An opened dvs128 test board: the FX3 board's transport stack, module 2 with
// the chip model over it and the stop watch (module 3). Built streaming, with
// the chip's resets released.
class Dvs128Testboard {
 public:
  static constexpr auto ChipSetId = chipkit::ChipSetId::Dvs128;

  explicit Dvs128Testboard(const device::DeviceInfo& info);
  Dvs128Testboard(const Dvs128Testboard&) = delete;
  Dvs128Testboard& operator=(const Dvs128Testboard&) = delete;
  // Stops the reader/writer before any member goes, so that no thread
  // touches a destroyed one.
  ~Dvs128Testboard();

  dvs128::Dvs128Model& getModel() { return model; }
  ruvex::BoxedPtr getModelSinkNode();
  graph::nodes::BasicSourceNode<dvs128::event::OutputEvent>& getModelSourceNode() {
    return model.getSourceNode();
  }
  plexa::PlexaReaderWriter& getReaderWriter() { return stream.readerWriter(); }
  void startReaderWriter();
  void stopReaderWriter();
  void readWrite();
  PlexaModule& getIoModule() { return chipModule; }
  plexa::timestamp::StopWatch& getTimestampStopWatch() { return stopWatch; }

 private:
  void start();
  // Raises once the board has gone or the model thread ended on an error,
  // with that error: such a board must not look alive to its callers.
  void assertAlive() const;

  chipkit::Fx3Stream stream;
  PlexaModule chipModule;
  dvs128::Dvs128Model model;
  plexa::timestamp::StopWatch stopWatch;
};

// Lists the attached test boards that can be opened: FX3 boards of the test
// board's product whose daughter board carries a dvs128 chip.
class Dvs128TestboardDiscoverer : public chipkit::ChipSetDiscoverer {
 public:
  Dvs128TestboardDiscoverer() : ChipSetDiscoverer(Dvs128Testboard::ChipSetId, DVS128_TEST_BOARD_NAME) {}
};

}  // namespace dvs128Testboard

template <>
struct ruvex::MetaFunctionHolder<dvs128Testboard::Dvs128Testboard> {
  using B = dvs128Testboard::Dvs128Testboard;
  static constexpr auto memberFuncs = std::make_tuple(
      method("getModel", &B::getModel), method("getModelSinkNode", &B::getModelSinkNode),
      method("getModelSourceNode", &B::getModelSourceNode), method("getReaderWriter", &B::getReaderWriter),
      method("startReaderWriter", &B::startReaderWriter), method("stopReaderWriter", &B::stopReaderWriter),
      method("readWrite", &B::readWrite), method("getIoModule", &B::getIoModule),
      method("getTimestampStopWatch", &B::getTimestampStopWatch));
};
