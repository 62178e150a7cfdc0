#pragma once

#include <memory>

#include "device/DeviceInfo.h"
#include "graph/nodes/BasicSourceNode.h"
#include "kordel/KordelDevice.h"
#include "plexa/Plexa.h"
#include "plexa/PlexaReaderWriter.h"
#include "ruvex/BoxedPtr.h"
#include "ruvex/Departable.h"
#include "ruvex/Meta.h"
#include "tarsk/TarskModel.h"
#include "tarsk/devkit/ChipModules.h"
#include "tarsk/devkit/PlexaModule.h"
#include "tarsk/devkit/TarskDevKitWrapper.h"

namespace tarskDevKit {

// The FX3 board that carries one tarsk chip behind its FPGA: the board
// wrapper, the reader/writer, the chip's module with the model over it, and
// the I2C master, cluster and ATIS modules. Built running: the chip brought
// up and the reader/writer streaming. Its errors name it by the description's
// bus number, device address and type name. Once unplugged, it tells the
// store it has gone, so that the kit opened again takes its name.
class TarskDevKit final : public ruvex::Departable {
 public:
  TarskDevKit(const device::DeviceInfo& info, std::unique_ptr<kordel::KordelDevice> device);
  TarskDevKit(const TarskDevKit&) = delete;
  TarskDevKit& operator=(const TarskDevKit&) = delete;
  // Stops the stream before any member goes, so that no packet reaches a
  // queue that is being destroyed.
  ~TarskDevKit();

  tarsk::TarskModel& getModel() { return chip.model; }
  ruvex::BoxedPtr getModelSinkNode() { return chip.modelSinkNode(); }
  graph::nodes::BasicSourceNode<tarsk::event::OutputEvent>& getModelSourceNode() {
    return chip.model.getSourceNode();
  }
  TarskDevKitWrapper& getBoardWrapper() { return wrapper; }
  plexa::PlexaReaderWriter& getReaderWriter() { return readerWriter; }
  plexa::modules::cluster::Cluster& getCluster() { return chip.cluster; }
  plexa::modules::atismodule::AtisModule& getAtisModule() { return chip.atisModule; }
  // Refused, naming the board, once it has gone or the model thread ended on
  // an error: a stream restarted then would only end again.
  void startReaderWriter();
  void stopReaderWriter() { readerWriter.stop(); }
  // One exchange with the FPGA on the caller's thread; refused while the
  // reader/writer thread runs, and named as startReaderWriter is.
  void readWrite();
  PlexaModule& getIoModule() { return chip.module; }
  bool hasGone() override { return wrapper.boardHasGone(); }

 private:
  // Raises, naming the board, once its stream ended on its own, a transfer
  // found it gone, or the model thread ended on an error.
  void assertAlive() const;
  void stop() noexcept;

  plexa::Plexa packets;
  TarskDevKitWrapper wrapper;
  plexa::PlexaReaderWriter readerWriter;
  ChipModules<PlexaModule, tarsk::TarskModel> chip;
};

}  // namespace tarskDevKit

template <>
struct ruvex::MetaFunctionHolder<tarskDevKit::TarskDevKit> {
  using K = tarskDevKit::TarskDevKit;
  static constexpr auto memberFuncs = std::make_tuple(
      method("get_model", &K::getModel), method("getModelSinkNode", &K::getModelSinkNode),
      method("getModelSourceNode", &K::getModelSourceNode), method("get_board_wrapper", &K::getBoardWrapper),
      method("get_reader_writer", &K::getReaderWriter), method("get_cluster", &K::getCluster),
      method("get_atisModule", &K::getAtisModule), method("start_reader_writer", &K::startReaderWriter),
      method("stop_reader_writer", &K::stopReaderWriter), method("read_write", &K::readWrite),
      method("get_io_module", &K::getIoModule));
};
