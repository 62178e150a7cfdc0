/*
 * Turns the words of successive memory read-out packets into neuron-state events. The current
 * range and the position in it persist between calls, so packets have to be passed in the order
 * they arrived.
 */
#include "zephin/devkit/MemoryReadoutDecoder.h"

#include <algorithm>

#include "vessa/Logger.h"
#include "zephin/event/OutputDecoding.h"
#include "zephin/spi/LinkPacket.h"

namespace zephin::detail {

namespace {

constexpr std::size_t FirstWordOffset = 6;
constexpr std::size_t WordBytes = 4;

}  // namespace

void MemoryReadoutDecoder::appendDecodedEvents(const plexa::PacketBuffer& packet,
                                               std::vector<event::OutputEvent>& result) {
  if (ranges.empty()) return;
  const std::uint64_t size = std::min<std::uint64_t>(packet.size, plexa::PacketBuffer::MaxPayloadBytes);
  // The size test comes first because the unsigned subtraction would wrap for short packets. 18
  // bytes give (18 - 6) / 4 = 3 words, 9 bytes give none.
  const std::uint64_t words = size >= FirstWordOffset + WordBytes ? (size - FirstWordOffset) / WordBytes : 0;
  const MemoryRange& range = ranges[current];
  const ConstSpiPacketBufferAdapter spi(packet);
  std::uint64_t dropped = 0;
  for (std::uint64_t k = 0; k < words; ++k) {
    if (position >= range.length) {
      ++dropped;
      continue;
    }
    const std::uint32_t word = spi.readData(FirstWordOffset + WordBytes * k);
    result.push_back(event::decodeNeuronState(range.address + position, word));
    ++position;
  }
  if (dropped > 0) {
    static constinit const vessa::Logger logger{"zephin::PlexaModule"};
    logger.warn("memory read-out packet carried %llu words past the end of its range; dropped",
                static_cast<unsigned long long>(dropped));
  }
  // An unfinished range keeps its position for the next packet. After the last range the decoder
  // wraps to the first.
  if (position >= range.length) {
    current = (current + 1) % ranges.size();
    position = 0;
  }
}

}  // namespace zephin::detail
