/*
 * Adapts the shared FPGA module to tarsk2: the event family goes into a codec, the codec into
 * TwinPlexaModule, and PlexaModule derives from the result. The behaviour comes from those bases;
 * this class adds just a constructor and its ruvex method table.
 */
#pragma once

#include <cstdint>
#include <functional>

#include "plexa/PacketQueue.h"
#include "ruvex/Meta.h"
#include "tarsk2/Tarsk2DeviceAPIInterface.h"
#include "tarsk2/event/EventFamily.h"
#include "tarsk2b/testboard/TwinPlexaModule.h"

namespace tarsk2 {

// A type of its own, so that the module templates instantiated over it belong to tarsk2 and find
// its logger name.
struct Tarsk2ModuleCodec : tarsk2bTestboard::TwinModuleCodec<event::Tarsk2EventFamily> {
  static constexpr const char* loggerName = "tarsk2::PlexaModule";
};

}  // namespace tarsk2

// These three must match the instantiations in PlexaModule.cpp; dropping one there can leave users
// of this header with unresolved symbols.
extern template struct tarsk2bTestboard::TwinModuleCodec<tarsk2::event::Tarsk2EventFamily>;
extern template class chipkit::PlexaChipModule<tarsk2::Tarsk2ModuleCodec>;
extern template class tarsk2bTestboard::TwinPlexaModule<tarsk2::Tarsk2ModuleCodec>;

namespace tarsk2 {

// Host side of the dev kit's FPGA module wired to the tarsk2 chip: the twin
// families' module under the module id the daughter board gives.
class PlexaModule : public tarsk2bTestboard::TwinPlexaModule<Tarsk2ModuleCodec> {
 public:
  // By default linkCheck is an empty std::function; Tarsk2DaughterBoard passes one that calls its
  // assertAlive.
  PlexaModule(std::uint8_t moduleId, plexa::PacketQueue& outgoingQueue, std::function<void()> linkCheck = {});
};

}  // namespace tarsk2

template <>
struct ruvex::MetaFunctionHolder<tarsk2::PlexaModule> {
  using M = tarsk2::PlexaModule;
  // The functions are inherited, so these pointers have the base class's type although they are
  // spelled through M.
  static constexpr auto memberFuncs = std::make_tuple(
      method("read", &M::read), method("write", &M::write, parameters("events")),
      method("write_config", &M::writeConfig, parameters("address", "value")),
      method("resetAll", &M::resetAll), method("resetLogic", &M::resetLogic),
      method("disableDvs", &M::disableDvs), method("enableDvs", &M::enableDvs),
      method("resetRegisters", &M::resetRegisters), method("powerOn", &M::powerOn),
      method("setAverageClkRate", &M::setAverageClkRate, parameters("rate_hz")),
      method("pulseAverageClk", &M::pulseAverageClk),
      method("setAverageClk", &M::setAverageClk, parameters("run")),
      method("setBiasClkRate", &M::setBiasClkRate, parameters("rate_hz")),
      method("pulseBiasClk", &M::pulseBiasClk), method("setBiasClk", &M::setBiasClk, parameters("run")),
      method("setInOutInterfaceClkRate", &M::setInOutInterfaceClkRate, parameters("rate_hz")),
      method("pulseInOutInterfaceClk", &M::pulseInOutInterfaceClk),
      method("setInOutInterfaceClk", &M::setInOutInterfaceClk, parameters("run")),
      method("setTimestamperTimeUnit", &M::setTimestamperTimeUnit, parameters("seconds")),
      method("setTimestamperEnable", &M::setTimestamperEnable, parameters("enable")));
};
