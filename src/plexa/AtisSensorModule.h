#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "plexa/ModuleEvents.h"
#include "plexa/PacketQueue.h"
#include "ruvex/Meta.h"

namespace plexa::modules::atismodule {

// Host side of the FPGA's ATIS sensor monitor. A command, and a read that
// finds nothing, runs the link check first, which the board gives so that it
// raises once the board has gone.
class AtisModule {
 public:
  AtisModule(int moduleId, PacketQueue& outgoingQueue, PacketQueue& incomingQueue,
             std::function<void()> linkCheck = {});

  void sendConfig(std::uint16_t first, std::uint16_t second);
  // Decodes the raw packets that arrived, 32-bit event words each.
  std::vector<events::AtisEvent> read();

 private:
  std::uint8_t moduleId;
  PacketQueue& outgoingQueue;
  PacketQueue& incomingQueue;
  std::function<void()> linkCheck;

  void checkLink() const;
};

}  // namespace plexa::modules::atismodule

template <>
struct ruvex::MetaFunctionHolder<plexa::modules::atismodule::AtisModule> {
  using A = plexa::modules::atismodule::AtisModule;
  static constexpr auto memberFuncs = std::make_tuple(
      method("sendConfig", &A::sendConfig, parameters("first", "second")), method("read", &A::read));
};
