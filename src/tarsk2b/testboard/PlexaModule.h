/*
 * Binds the shared twin-family module to the tarsk2b events and fixes its module id. Commands go
 * from PlexaModule through its template base into the outgoing packet queue, and the codec
 * translates events both ways. The extern declarations keep the template code out of the files
 * that include this header, and the table at the end exposes the methods by name.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "plexa/PacketQueue.h"
#include "ruvex/Meta.h"
#include "tarsk2b/Tarsk2bDeviceAPIInterface.h"
#include "tarsk2b/event/EventFamily.h"
#include "tarsk2b/testboard/TwinPlexaModule.h"

namespace tarsk2bTestboard {

// The module templates are instantiated with this derived type and not with its base, so the
// extern declarations must name it exactly.
struct Tarsk2bModuleCodec : TwinModuleCodec<tarsk2b::event::Tarsk2bEventFamily> {
  static constexpr const char* loggerName = "tarsk2bTestboard::PlexaModule";
};

}  // namespace tarsk2bTestboard

// These must match the instantiations in the source file one for one; a declaration without its
// definition can end in a link error.
extern template struct tarsk2bTestboard::TwinModuleCodec<tarsk2b::event::Tarsk2bEventFamily>;
extern template class chipkit::PlexaChipModule<tarsk2bTestboard::Tarsk2bModuleCodec>;
extern template class tarsk2bTestboard::TwinPlexaModule<tarsk2bTestboard::Tarsk2bModuleCodec>;

namespace tarsk2bTestboard {

// Host side of module 2 of the test board's FPGA: the chip's input and output
// interfaces, its clocks and the timestamper.
class PlexaModule : public TwinPlexaModule<Tarsk2bModuleCodec> {
 public:
  // The board also routes incoming packets by this id, so sending and receiving stay on the same
  // module.
  static constexpr std::uint8_t ModuleId = 2;

  explicit PlexaModule(plexa::PacketQueue& outgoingQueue, std::function<void()> linkCheck = {})
      : TwinPlexaModule(ModuleId, outgoingQueue, std::move(linkCheck)) {}
};

}  // namespace tarsk2bTestboard

template <>
struct ruvex::MetaFunctionHolder<tarsk2bTestboard::PlexaModule> {
  using M = tarsk2bTestboard::PlexaModule;
  // Parameter names stand in the order of the method's arguments, so change them together with the
  // signatures.
  static constexpr auto memberFuncs = std::make_tuple(
      method("read", &M::read), method("write", &M::write, parameters("events")),
      method("writeConfig", &M::writeConfig, parameters("address", "value")),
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
