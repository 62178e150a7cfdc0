#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "plexa/PacketBuffer.h"
#include "plexa/PacketQueue.h"
#include "plexa/Plexa.h"

namespace plexa {

// The block format both reader/writers share: 1024-byte blocks of 256
// little-endian words; from the FPGA, word 0 of each block is its free space in
// words (the credit) and words 1 to 255 carry packets that may continue in the
// next block; to the FPGA, packets follow each other from word 0 with no gaps.
namespace blockstream {

constexpr std::size_t BlockBytes = 1024;
constexpr std::uint32_t BlockWords = 256;

// Words a packet takes on the wire, header included, computed from its header.
constexpr std::uint32_t wireWordsFromHeader(std::uint32_t header) { return ((header & 0xFF) + 4) / 4 + 1; }

// Cuts received blocks into packets. A packet cut by a block boundary is kept
// until the next block arrives, also when that block comes with a later read.
class BlockParser {
 public:
  // Parses `blockCount` whole blocks at `blocks`; stores each block's credit
  // word into `credit` and hands every completed packet to `onPacket` in a
  // pool buffer.
  template <class OnPacket>
  void processBlocks(const std::uint8_t* blocks, std::size_t blockCount, std::uint32_t& credit,
                     OnPacket&& onPacket) {
    processBlocksAsViews(blocks, blockCount, credit,
                         [&onPacket](std::uint32_t header, const std::uint8_t* payload) {
                           onPacket(toBuffer(header, payload));
                         });
  }

  // The same, handing every completed packet to `onPacket(header, payload)`
  // where it lies: in the blocks, or for a packet cut by a block boundary, in
  // the parser's own memory. Both stay valid until the next call.
  template <class OnPacket>
  void processBlocksAsViews(const std::uint8_t* blocks, std::size_t blockCount, std::uint32_t& credit,
                            OnPacket&& onPacket) {
    prepareStash(blockCount);
    for (std::size_t b = 0; b < blockCount; ++b) {
      const std::uint8_t* block = blocks + b * BlockBytes;
      credit = wordAt(block, 0);
      processPackets(block, onPacket);
    }
  }

  // A pool buffer holding the packet.
  static std::unique_ptr<PacketBuffer> toBuffer(std::uint32_t header, const std::uint8_t* payload) {
    auto buffer = Plexa::getEmptyPacketBuffer();
    buffer->header = header;
    // The length field caps a packet at 1 + 64 words, exactly a pool buffer.
    std::memcpy(buffer->payload.data(), payload, (wireWordsFromHeader(header) - 1) * 4);
    buffer->size = (header & 0xFF) + 1;
    return buffer;
  }

  bool hasPartialPacket() const { return remaining > 0; }

 private:
  static constexpr std::size_t MaxPacketBytes = 65 * 4;

  // The loop runs once per packet, so its helpers are defined here to be
  // inlined: a call per packet step costs about as much as the copying.
  template <class OnPacket>
  void processPackets(const std::uint8_t* block, OnPacket& onPacket) {
    std::uint32_t i = 1;
    if (remaining > 0) {
      // At most 64 words, so the rest of a split packet always fits this block.
      stashWords(block, i, remaining);
      i += remaining;
      remaining = 0;
      onPacket(partialHeader, stash.data() + partialStart);
    }
    while (i < BlockWords) {
      const std::uint32_t header = wordAt(block, i);
      if (header == 0) {
        return;
      }
      const std::uint32_t total = wireWordsFromHeader(header);
      if (total <= BlockWords - i) {
        onPacket(header, block + (i + 1) * 4);
        i += total;
      } else {
        const std::uint32_t n = BlockWords - i;
        partialHeader = header;
        partialStart = stashUsed;
        stashWords(block, i + 1, n - 1);
        remaining = total - n;
        return;
      }
    }
  }

  static std::uint32_t wordAt(const std::uint8_t* block, std::uint32_t index) {
    std::uint32_t word;
    std::memcpy(&word, block + index * 4, 4);
    return word;
  }

  // Room for the packet still open from the last call, moved to the front,
  // and one cut packet per block, so that what the stash holds never moves
  // during a call.
  void prepareStash(std::size_t blockCount) {
    if (remaining > 0) {
      const std::size_t open = stashUsed - partialStart;
      std::memmove(stash.data(), stash.data() + partialStart, open);
      partialStart = 0;
      stashUsed = open;
    } else {
      stashUsed = 0;
    }
    const std::size_t needed = (blockCount + 1) * MaxPacketBytes;
    if (stash.size() < needed) stash.resize(needed);
  }

  void stashWords(const std::uint8_t* block, std::uint32_t firstWord, std::uint32_t count) {
    std::memcpy(stash.data() + stashUsed, block + firstWord * 4, count * 4);
    stashUsed += count * 4;
  }

  std::vector<std::uint8_t> stash;
  std::size_t stashUsed = 0;
  std::size_t partialStart = 0;  // where the packet cut by the last block boundary starts in the stash
  std::uint32_t partialHeader = 0;
  std::uint32_t remaining = 0;  // words of that packet still to come
};

// Packs queued packets, front first, into zero-filled blocks: at most
// min(`credit`, `maxWords`) words (the credit is an unsigned word count that the
// FPGA reports, so it is bounded before any block arithmetic), never splitting the queue's order (a packet
// that does not fit stops the packing). Packed packets go back to the pool. Returns the number of words used;
// `transfer` holds them padded to whole blocks (empty when 0).
std::uint32_t packPackets(PacketQueue& queue, std::uint32_t credit, std::uint32_t maxWords,
                          std::vector<std::uint8_t>& transfer);

}  // namespace blockstream
}  // namespace plexa
