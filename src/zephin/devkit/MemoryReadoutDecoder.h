#pragma once

// The chip module reads the monitored neuron-state memories out on its own
// while the chip runs: range after range, each range's words in order, a
// packet ending at the end of each range. The decoder keeps the place in the
// ranges and turns each word into the state event of its neuron.

#include <cstdint>
#include <vector>

#include "plexa/PacketBuffer.h"
#include "zephin/MemoryReadout.h"
#include "zephin/event/OutputEvents.h"

namespace zephin::detail {

class MemoryReadoutDecoder {
 public:
  explicit MemoryReadoutDecoder(std::vector<MemoryRange> ranges) : ranges(std::move(ranges)) {}

  // Appends the events of one read-out packet. Words past the end of the
  // current range belong to no neuron of it and are dropped; the next packet
  // starts with the next range, so one bad packet cannot hold the decoder on
  // a range it has finished.
  void appendDecodedEvents(const plexa::PacketBuffer& packet, std::vector<event::OutputEvent>& result);

  std::size_t currentRange() const { return current; }
  std::uint32_t currentPosition() const { return position; }

 private:
  std::vector<MemoryRange> ranges;
  std::size_t current = 0;
  std::uint32_t position = 0;
};

}  // namespace zephin::detail
