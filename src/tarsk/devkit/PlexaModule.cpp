#include "tarsk/devkit/PlexaModule.h"

#include "tarsk/devkit/detail/DevKitModuleImpl.h"

template struct tarskDevKit::DevKitModuleCodec<tarskDevKit::TarskEvents>;
template struct tarskDevKit::DevKitDecoding<tarskDevKit::TarskEvents>;
template class chipkit::PlexaChipModule<tarskDevKit::TarskModuleCodec>;
template class tarskDevKit::DevKitModule<tarskDevKit::TarskModuleCodec>;

namespace tarskDevKit {

using Decoding = DevKitDecoding<TarskEvents>;
using tarsk::event::OutputEvent;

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

}  // namespace tarskDevKit
