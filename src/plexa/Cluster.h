#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "plexa/ModuleEvents.h"
#include "plexa/PacketQueue.h"
#include "ruvex/Meta.h"

namespace plexa::modules::cluster {

// Host side of the FPGA's cluster monitor. Every command, and a read that
// finds nothing, runs the link check first, which the board gives so that it
// raises once the board has gone.
class Cluster {
 public:
  Cluster(int moduleId, PacketQueue& outgoingQueue, PacketQueue& incomingQueue,
          std::function<void()> linkCheck = {});

  void start(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t e,
             std::uint32_t f);
  void sendEvent(std::uint32_t first, std::uint32_t second);
  void sendConfig(std::uint16_t first, std::uint16_t second);
  // Decodes the raw packets that arrived, 64-bit event words each.
  std::vector<events::ClusterEvent> read();

 private:
  std::uint8_t moduleId;
  PacketQueue& outgoingQueue;
  PacketQueue& incomingQueue;
  std::function<void()> linkCheck;

  void checkLink() const;
};

}  // namespace plexa::modules::cluster

template <>
struct ruvex::MetaFunctionHolder<plexa::modules::cluster::Cluster> {
  using C = plexa::modules::cluster::Cluster;
  static constexpr auto memberFuncs = std::make_tuple(
      method("start", &C::start, parameters("a", "b", "c", "d", "e", "f")),
      method("sendEvent", &C::sendEvent, parameters("first", "second")),
      method("sendConfig", &C::sendConfig, parameters("first", "second")), method("read", &C::read));
};
