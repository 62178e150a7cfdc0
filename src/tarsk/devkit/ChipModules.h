#pragma once

// What the dev kits of the tarsk design hold alike behind their FPGA: the
// chip's module 2 with the model over it, the I2C master (module 1), the
// cluster (3) and the ATIS module (4), built in this order so that their
// route packets reach the FPGA in it; and the steps of the chip's bring-up.
// The board's link check guards the calls of every one of them alike.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "chipkit/Fx3Board.h"
#include "plexa/AtisSensorModule.h"
#include "plexa/Cluster.h"
#include "plexa/I2cMaster.h"
#include "plexa/PacketDispatcher.h"
#include "plexa/PacketQueue.h"
#include "ruvex/BoxedPtr.h"

namespace tarskDevKit {

template <class Module, class Model>
struct ChipModules {
  static constexpr std::uint8_t I2cMasterModuleId = 1;
  static constexpr std::uint8_t ClusterModuleId = 3;
  static constexpr std::uint8_t AtisModuleId = 4;

  ChipModules(plexa::PacketQueue& outgoingQueue, plexa::PacketQueue& incomingQueue,
              std::function<void()> linkCheck)
      : module(outgoingQueue, linkCheck),
        model(module),
        i2cMaster(I2cMasterModuleId, outgoingQueue, linkCheck),
        cluster(ClusterModuleId, outgoingQueue, incomingQueue, linkCheck),
        atisModule(AtisModuleId, outgoingQueue, incomingQueue, std::move(linkCheck)) {}

  // I2C replies by link id to the master's link dispatcher, module 2's
  // packets to its queue, the cluster's and the ATIS module's to the incoming
  // queue they read.
  void installRoutes(plexa::PacketDispatcher& dispatcher, plexa::PacketQueue& incomingQueue) {
    // The dispatcher's "Raw" entry is the one that receives 32-bit-event packets.
    dispatcher.setDispatchEntryRaw(I2cMasterModuleId, [this](std::unique_ptr<plexa::PacketBuffer> packet) {
      i2cMaster.linkDispatcher.dispatch(std::move(packet));
    });
    const auto toQueue = [](plexa::PacketQueue& queue) {
      return [&queue](std::unique_ptr<plexa::PacketBuffer> packet) { queue.enqueue(std::move(packet)); };
    };
    for (const auto& [id, queue] :
         {std::pair<std::uint8_t, plexa::PacketQueue*>{Module::ModuleId, &module.getIncomingQueue()},
          {ClusterModuleId, &incomingQueue},
          {AtisModuleId, &incomingQueue}}) {
      dispatcher.setDispatchEntryEv32(id, toQueue(*queue));
      dispatcher.setDispatchEntryRaw(id, toQueue(*queue));
    }
  }

  // The chip's supplies on, then its configuration interface released.
  void powerChip() {
    module.writeConfig(9, 31);
    chipkit::settle(std::chrono::seconds(1));
    module.writeConfig(9, 0);
    chipkit::settle();
  }

  // The chip's clocks enabled and its reset released; its registers reset.
  void releaseChip() {
    module.writeConfig(2, 15);
    chipkit::settle();
    module.deassertReset();
    chipkit::settle();
    module.resetRegisters();
  }

  ruvex::BoxedPtr modelSinkNode() { return model.getSinkNode().getInput(); }

  Module module;
  Model model;
  plexa::modules::i2c::I2cMaster i2cMaster;
  plexa::modules::cluster::Cluster cluster;
  plexa::modules::atismodule::AtisModule atisModule;
};

}  // namespace tarskDevKit
