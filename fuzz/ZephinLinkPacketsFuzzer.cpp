// The packets a zephin chip module receives from the board: spike words, SPI
// replies, readout records, memory read-outs and version answers, read after
// the module has sent a few commands of each kind. The input is a run of
// packets, each a header byte (its format and extension), a length byte
// (payload bytes minus one, as on the wire) and the payload bytes.
//
// Decoding never reads past a payload, never raises, matches each SPI reply
// to at most one pending command (the pending commands never grow while
// packets are read), and gives no more events than the payloads can carry.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "plexa/Plexa.h"
#include "zephin/devkit/PlexaModule.h"

using fuzzsupport::check;

namespace {

namespace event = zephin::event;

struct PacketKind {
  plexa::PktFmt format;
  plexa::HdrExtFmt extension;
};

constexpr PacketKind Kinds[] = {{plexa::PktFmt::Raw, plexa::HdrExtFmt::Plain},
                                {plexa::PktFmt::Ev32, plexa::HdrExtFmt::Link},
                                {plexa::PktFmt::Ev32, plexa::HdrExtFmt::Link},
                                {plexa::PktFmt::Ev32, plexa::HdrExtFmt::Plain},
                                {plexa::PktFmt::Config, plexa::HdrExtFmt::Plain}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzsupport::AllocationBound bound(size);
  plexa::PacketQueue outgoing;
  zephin::PlexaModule module(2, outgoing);
  module.setReadoutMemories({{34264, 3}, {41296, 70}});
  module.write({event::ReadRegisterValue{12}, event::ReadRegisterValue{13}, event::WriteMemoryValue{300, 1},
                event::ReadMemoryValue{38288}, event::ReadMembranePotential{3},
                event::ReadReservoirSpike{4}});
  outgoing.clear();
  const std::size_t pendingBefore = module.pendingCommandCount();

  std::size_t at = 0;
  std::size_t payloadBytes = 0;
  while (at + 2 <= size) {
    const PacketKind kind = Kinds[data[at] % std::size(Kinds)];
    std::size_t length = std::size_t{data[at + 1]} + 1;
    at += 2;
    if (length > size - at) length = size - at;
    if (length == 0) break;
    auto packet = plexa::Plexa::getRawPacketBuffer(2, kind.extension, kind.format);
    for (std::size_t k = 0; k < length; ++k) packet->push_back(data[at + k], 1);
    packet->prepToSend();
    module.getRxQueue().enqueue(std::move(packet));
    at += length;
    payloadBytes += length + 4;
  }

  const std::vector<event::OutputEvent> events = module.read();
  check(module.pendingCommandCount() <= pendingBefore, "reading replies added pending commands");
  // Every event takes at least a word of some payload, a readout record 26 bytes.
  check(events.size() <= payloadBytes, "more events than the payloads can carry");
  return 0;
}
