/*
 * Binds the generic dev-kit module templates to the tarsk event types. TarskEvents supplies the
 * word encoder and decoders, TarskModuleCodec turns them into a packet codec, and PlexaModule is
 * the concrete module over that codec. Input events leave as packets on the outgoing queue, and
 * answer packets come back through the decoders as output events. A table at the end publishes
 * module methods under string names.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "plexa/PacketBuffer.h"
#include "plexa/PacketQueue.h"
#include "ruvex/Meta.h"
#include "tarsk/TarskDeviceAPIInterface.h"
#include "tarsk/devkit/DevKitModule.h"
#include "tarsk/event/Events.h"

namespace tarskDevKit {

// The tarsk codec as the dev-kit module needs it.
struct TarskEvents {
  using InputEvent = tarsk::event::InputEvent;
  using OutputEvent = tarsk::event::OutputEvent;
  static std::uint64_t encodeInputInterfaceEvent(const InputEvent& event) {
    return tarsk::event::encodeInputInterfaceEvent(event);
  }
  // Compile-time function pointers let the templates call these through the traits type like
  // static functions. Each name must denote a single function, since auto cannot choose between
  // overloads.
  static constexpr auto decodeOutputEvent = &tarsk::event::decodeOutputEvent;
  static constexpr auto decodeRegisterValueEvent = &tarsk::event::decodeRegisterValueEvent;
  static constexpr auto decodeMemoryValueEvent = &tarsk::event::decodeMemoryValueEvent;
  static constexpr auto decodeProbeValueEvent = &tarsk::event::decodeProbeValueEvent;
  static constexpr auto decodeBistValueEvent = &tarsk::event::decodeBistValueEvent;
  static constexpr auto decodeReadoutValueEvent = &tarsk::event::decodeReadoutValueEvent;
};

// Inherits encoding and decoding unchanged and adds only the logger name.
struct TarskModuleCodec : DevKitModuleCodec<TarskEvents> {
  static constexpr const char* loggerName = "tarskDevKit::PlexaModule";
};

}  // namespace tarskDevKit

// Including files do not instantiate the non-inline members themselves; they link against the
// instantiations in PlexaModule.cpp, so the two lists must stay in step.
extern template struct tarskDevKit::DevKitModuleCodec<tarskDevKit::TarskEvents>;
extern template struct tarskDevKit::DevKitDecoding<tarskDevKit::TarskEvents>;
extern template class chipkit::PlexaChipModule<tarskDevKit::TarskModuleCodec>;
extern template class tarskDevKit::DevKitModule<tarskDevKit::TarskModuleCodec>;

namespace tarskDevKit {

// Host side of the dev kit's module 2, the chip I/O module.
class PlexaModule : public DevKitModule<TarskModuleCodec> {
 public:
  using DevKitModule::DevKitModule;
};

// The answer decoders of the module's packets (see DevKitDecoding).
void appendDecodedMonitorEvents(const plexa::PacketBuffer& packet,
                                std::vector<tarsk::event::OutputEvent>& out);
void appendDecodedRegisterValueEvents(const plexa::PacketBuffer& packet,
                                      std::vector<tarsk::event::OutputEvent>& out);
void appendDecodedMemoryValueEvents(const plexa::PacketBuffer& packet,
                                    std::vector<tarsk::event::OutputEvent>& out);
void appendDecodedProbeValueEvents(const plexa::PacketBuffer& packet,
                                   std::vector<tarsk::event::OutputEvent>& out);
void appendDecodedBistValueEvents(const plexa::PacketBuffer& packet,
                                  std::vector<tarsk::event::OutputEvent>& out);
void appendDecodedReadoutValueEvents(const plexa::PacketBuffer& packet,
                                     std::vector<tarsk::event::OutputEvent>& out);

}  // namespace tarskDevKit

template <>
struct ruvex::MetaFunctionHolder<tarskDevKit::PlexaModule> {
  using M = tarskDevKit::PlexaModule;
  // The published names are independent of the C++ ones: writeConfig appears as write_config,
  // while pulseReadoutClk keeps its spelling. For inherited methods, the pointers have the type of
  // the base class that declares them, not of PlexaModule.
  static constexpr auto memberFuncs =
      std::make_tuple(method("read", &M::read), method("write", &M::write, parameters("events")),
                      method("write_config", &M::writeConfig, parameters("address", "value")),
                      method("assert_reset", &M::assertReset), method("pulseReadoutClk", &M::pulseReadoutClk),
                      method("deassert_reset", &M::deassertReset));
};
