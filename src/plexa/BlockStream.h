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
  // word into `credit` and hands every completed packet to `onPacket`.
  template <class OnPacket>
  void processBlocks(const std::uint8_t* blocks, std::size_t blockCount, std::uint32_t& credit,
                     OnPacket&& onPacket) {
    for (std::size_t b = 0; b < blockCount; ++b) {
      const std::uint8_t* block = blocks + b * BlockBytes;
      credit = wordAt(block, 0);
      processPackets(block, onPacket);
    }
  }

  bool hasPartialPacket() const { return remaining > 0; }

 private:
  // The loop runs once per packet, so its helpers are defined here to be
  // inlined: a call per packet step costs about as much as the copying.
  template <class OnPacket>
  void processPackets(const std::uint8_t* block, OnPacket& onPacket) {
    std::uint32_t i = 1;
    if (remaining > 0) {
      // At most 64 words, so the rest of a split packet always fits this block.
      copyWords(block, i, remaining);
      i += remaining;
      remaining = 0;
      onPacket(completePacket());
    }
    while (i < BlockWords) {
      const std::uint32_t header = wordAt(block, i);
      if (header == 0) {
        return;
      }
      const std::uint32_t total = wireWordsFromHeader(header);
      const std::uint32_t n = total <= BlockWords - i ? total : BlockWords - i;
      startPacket(header);
      copyWords(block, i + 1, n - 1);
      i += n;
      if (n < total) {
        remaining = total - n;
      } else {
        onPacket(completePacket());
      }
    }
  }

  static std::uint32_t wordAt(const std::uint8_t* block, std::uint32_t index) {
    std::uint32_t word;
    std::memcpy(&word, block + index * 4, 4);
    return word;
  }

  void startPacket(std::uint32_t header) {
    currentPacket = Plexa::getEmptyPacketBuffer();
    currentPacket->header = header;
    writePosition = 0;
  }

  void copyWords(const std::uint8_t* block, std::uint32_t firstWord, std::uint32_t count) {
    // The length field caps a packet at 1 + 64 words, exactly a pool buffer.
    std::memcpy(currentPacket->payload.data() + writePosition, block + firstWord * 4, count * 4);
    writePosition += count * 4;
  }

  std::unique_ptr<PacketBuffer> completePacket() {
    currentPacket->size = (currentPacket->header & 0xFF) + 1;
    return std::move(currentPacket);
  }

  std::unique_ptr<PacketBuffer> currentPacket;
  std::size_t writePosition = 0;  // next payload byte of the current packet to fill
  std::uint32_t remaining = 0;
};

// Packs queued packets, front first, into zero-filled blocks: at most
// min(`credit`, `maxWords`) words (the credit is an unsigned word count that the
// FPGA reports, so it is bounded before any block arithmetic), never splitting the queue's order (a packet that does not
// fit stops the packing). Packed packets go back to the pool. Returns the number
// of words used; `transfer` holds them padded to whole blocks (empty when 0).
std::uint32_t packPackets(PacketQueue& queue, std::uint32_t credit, std::uint32_t maxWords,
                          std::vector<std::uint8_t>& transfer);

}  // namespace blockstream
}  // namespace plexa
