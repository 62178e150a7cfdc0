#include "morvic/devkit/PlexaModule.h"

#include "tarsk/devkit/detail/DevKitModuleImpl.h"

template struct tarskDevKit::DevKitModuleCodec<morvicDevKit::MorvicEvents>;
template struct tarskDevKit::DevKitDecoding<morvicDevKit::MorvicEvents>;
template class chipkit::PlexaChipModule<morvicDevKit::MorvicModuleCodec>;
template class tarskDevKit::DevKitModule<morvicDevKit::MorvicModuleCodec>;

namespace morvicDevKit {

using Decoding = tarskDevKit::DevKitDecoding<MorvicEvents>;
using morvic::event::OutputEvent;

void appendDecodedMonitorEvents(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& out) {
  Decoding::appendDecodedMonitorEvents(packet, out);
}
void appendDecodedRegisterValueEvents(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& out) {
  Decoding::appendDecodedRegisterValueEvents(packet, out);
}
void appendDecodedMemoryValueEvents(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& out) {
  Decoding::appendDecodedMemoryValueEvents(packet, out);
}
void appendDecodedProbeValueEvents(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& out) {
  Decoding::appendDecodedProbeValueEvents(packet, out);
}
void appendDecodedBistValueEvents(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& out) {
  Decoding::appendDecodedBistValueEvents(packet, out);
}
void appendDecodedReadoutValueEvents(const plexa::PacketBuffer& packet, std::vector<OutputEvent>& out) {
  Decoding::appendDecodedReadoutValueEvents(packet, out);
}

}  // namespace morvicDevKit
