/*
 * Binds the tarsk dev-kit module to the morvic events. MorvicEvents gathers the event types and
 * codec functions, MorvicModuleCodec builds the module's codec on them, and PlexaModule is the
 * module over that codec. The templates are declared extern here and instantiated in one source
 * file, which spares other including files that work. The reflection at the end publishes the
 * module's methods by name.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "morvic/MorvicDeviceAPIInterface.h"
#include "morvic/event/Events.h"
#include "plexa/PacketBuffer.h"
#include "plexa/PacketQueue.h"
#include "ruvex/Meta.h"
#include "tarsk/devkit/DevKitModule.h"

namespace morvicDevKit {

// The morvic codec as the dev-kit module needs it.
struct MorvicEvents {
  using InputEvent = morvic::event::InputEvent;
  using OutputEvent = morvic::event::OutputEvent;
  // Takes the whole InputEvent variant and yields its 64-bit word; the work is left to the morvic
  // codec.
  static std::uint64_t encodeInputInterfaceEvent(const InputEvent& event) {
    return morvic::event::encodeInputInterfaceEvent(event);
  }
  // The decoders are bound as compile-time function pointers. Their type is deduced with auto, so
  // each name must denote a single function: adding an overload would make the initializer
  // ambiguous.
  static constexpr auto decodeOutputEvent = &morvic::event::decodeOutputEvent;
  static constexpr auto decodeRegisterValueEvent = &morvic::event::decodeRegisterValueEvent;
  static constexpr auto decodeMemoryValueEvent = &morvic::event::decodeMemoryValueEvent;
  static constexpr auto decodeProbeValueEvent = &morvic::event::decodeProbeValueEvent;
  static constexpr auto decodeBistValueEvent = &morvic::event::decodeBistValueEvent;
  static constexpr auto decodeReadoutValueEvent = &morvic::event::decodeReadoutValueEvent;
};

// Adds only the logger's name to the shared codec. The module templates are instantiated with this
// type, not with its base.
struct MorvicModuleCodec : tarskDevKit::DevKitModuleCodec<MorvicEvents> {
  static constexpr const char* loggerName = "morvicDevKit::PlexaModule";
};

}  // namespace morvicDevKit

// Each declaration needs its counterpart in the source file that includes the definitions;
// removing one there can leave the members undefined at link time.
extern template struct tarskDevKit::DevKitModuleCodec<morvicDevKit::MorvicEvents>;
extern template struct tarskDevKit::DevKitDecoding<morvicDevKit::MorvicEvents>;
extern template class chipkit::PlexaChipModule<morvicDevKit::MorvicModuleCodec>;
extern template class tarskDevKit::DevKitModule<morvicDevKit::MorvicModuleCodec>;

namespace morvicDevKit {

// Host side of the morvic dev kit's module 2: the tarsk dev kit's module over
// the morvic events.
class PlexaModule : public tarskDevKit::DevKitModule<MorvicModuleCodec> {
 public:
  using DevKitModule::DevKitModule;
};

// The answer decoders of the module's packets (see tarskDevKit::DevKitDecoding).
void appendDecodedMonitorEvents(const plexa::PacketBuffer& packet,
                                std::vector<morvic::event::OutputEvent>& out);
void appendDecodedRegisterValueEvents(const plexa::PacketBuffer& packet,
                                      std::vector<morvic::event::OutputEvent>& out);
void appendDecodedMemoryValueEvents(const plexa::PacketBuffer& packet,
                                    std::vector<morvic::event::OutputEvent>& out);
void appendDecodedProbeValueEvents(const plexa::PacketBuffer& packet,
                                   std::vector<morvic::event::OutputEvent>& out);
void appendDecodedBistValueEvents(const plexa::PacketBuffer& packet,
                                  std::vector<morvic::event::OutputEvent>& out);
void appendDecodedReadoutValueEvents(const plexa::PacketBuffer& packet,
                                     std::vector<morvic::event::OutputEvent>& out);

}  // namespace morvicDevKit

template <>
struct ruvex::MetaFunctionHolder<morvicDevKit::PlexaModule> {
  using M = morvicDevKit::PlexaModule;
  // The strings are the published names and mix two styles, such as write_config and
  // pulseReadoutClk. Renaming a C++ method does not change them, while editing a string breaks
  // callers that use it.
  static constexpr auto memberFuncs = std::make_tuple(
      method("read", &M::read), method("write", &M::write, parameters("events")),
      method("write_config", &M::writeConfig, parameters("address", "value")),
      method("assert_reset", &M::assertReset), method("pulseReadoutClk", &M::pulseReadoutClk),
      method("reset_registers", &M::resetRegisters), method("deassert_reset", &M::deassertReset));
};
